// Checks the generated bundle against what the animation engine, the characters, the
// main screen and the video export take for granted about its files.
#include <cairo.h>
#include <gtest/gtest.h>
#include <sndfile.h>
#include <turbojpeg.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <regex>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace {

// Root of the generated bundle; every test here resolves its files against it.
const fs::path kBundle = JIB_TEST_BUNDLE_DIR;

// Per-device layout in pixels: the size of a character's frame, the square around its body within
// that frame (top-left corner and diameter), and the full screen size.
struct Device {
    const char* name;
    const char* folder;
    int viewWidth, viewHeight;
    int bodyX, bodyY, bodyDiameter;
    int screenWidth, screenHeight;
};

// The same folders exist in both device trees, so each test runs once per entry and marks the
// device with SCOPED_TRACE.
const Device kDevices[] = {
    {"phone", "AnimationsBacteria", 137, 200, 22, 78, 90, 320, 480},
    {"tablet", "AnimationsBacteriaIpad", 273, 400, 43, 161, 182, 768, 1024},
};

// Folders of character frames; "needle" is added apart wherever it is needed because its frames
// are screen-sized, not view-sized.
const char* const kCharacterFolders[] = {
    "blink",          "lookLeftRight", "sway",     "bumpUpDown", "bumpLeftRight", "laugh",
    "laughGiggle",    "laughGuffaw",   "crazy1",   "crazy2",     "explode",       "eatPinkDonut",
    "eatOrangeDonut", "eatBrownDonut", "multiply", "talk",       "listen",
};

// Returns nothing when the folder is missing, so callers see an empty list rather than an error.
// Sorting by full path orders the zero-padded names numerically, e.g. talk_09 before talk_10.
std::vector<fs::path> framesOf(const Device& d, const std::string& folder) {
    std::vector<fs::path> frames;
    fs::path dir = kBundle / d.folder / folder;
    if (!fs::is_directory(dir)) return frames;
    for (const auto& entry : fs::directory_iterator(dir))
        if (entry.path().extension() == ".png") frames.push_back(entry.path());
    std::sort(frames.begin(), frames.end());
    return frames;
}

// The whole file as bytes; an unopenable file gives an empty vector, which the callers' size
// checks catch.
std::vector<unsigned char> readBytes(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// hasAlpha accepts PNG colour types 4 and 6, the two that carry an alpha channel.
struct PngHeader {
    bool valid = false;
    uint32_t width = 0, height = 0;
    int colourType = -1;
    bool hasAlpha() const { return colourType == 4 || colourType == 6; }
};

// Reads the IHDR chunk directly, so the test sees the file as any decoder would.
PngHeader readPngHeader(const fs::path& path) {
    // The first 26 bytes cover the 8-byte signature, the first chunk's 4-byte length and 4-byte
    // type, then IHDR's width (offset 16), height (20), bit depth (24) and colour type (25).
    std::ifstream in(path, std::ios::binary);
    unsigned char b[26] = {};
    in.read(reinterpret_cast<char*>(b), sizeof b);
    static const unsigned char signature[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
    PngHeader h;
    // A file shorter than 26 bytes fails the read and stays invalid, as does one whose first chunk
    // is not IHDR.
    if (!in || !std::equal(signature, signature + 8, b) || std::string(b + 12, b + 16) != "IHDR") return h;
    // PNG stores its integers big-endian, so the first byte is the most significant.
    auto be32 = [&b](int at) {
        return uint32_t(b[at]) << 24 | uint32_t(b[at + 1]) << 16 | uint32_t(b[at + 2]) << 8 | b[at + 3];
    };
    h.valid = true;
    h.width = be32(16);
    h.height = be32(20);
    h.colourType = b[25];
    return h;
}

// Lets a unique_ptr release a cairo surface with cairo's own destroy call.
struct SurfaceDeleter {
    void operator()(cairo_surface_t* s) const { cairo_surface_destroy(s); }
};
using Surface = std::unique_ptr<cairo_surface_t, SurfaceDeleter>;

// Decoded RGBA picture (premultiplied, as cairo keeps it).
class Picture {
  public:
    // A failed load still yields an error surface; ok() must be checked before the pixels are
    // used.
    explicit Picture(const fs::path& path) : surface_(cairo_image_surface_create_from_png(path.c_str())) {}
    bool ok() const { return cairo_surface_status(surface_.get()) == CAIRO_STATUS_SUCCESS; }
    int width() const { return cairo_image_surface_get_width(surface_.get()); }
    int height() const { return cairo_image_surface_get_height(surface_.get()); }
    // Rows are reached through the stride, which may exceed width times four. Each pixel is one
    // native-endian 32-bit word with alpha in the top byte.
    uint32_t pixel(int x, int y) const {
        const unsigned char* row =
            cairo_image_surface_get_data(surface_.get()) + y * cairo_image_surface_get_stride(surface_.get());
        return reinterpret_cast<const uint32_t*>(row)[x];
    }
    int alpha(int x, int y) const { return int(pixel(x, y) >> 24); }
    // Share of fully transparent pixels (every third row and column is plenty).
    double clearShare() const {
        // Samples rows and columns 0, 3, 6 and so on; a 137 by 200 frame gives 46 columns by 67
        // rows, 3082 pixels.
        long clear = 0, seen = 0;
        const int stride = cairo_image_surface_get_stride(surface_.get());
        const unsigned char* data = cairo_image_surface_get_data(surface_.get());
        for (int y = 0; y < height(); y += 3) {
            const uint32_t* row = reinterpret_cast<const uint32_t*>(data + y * stride);
            for (int x = 0; x < width(); x += 3, ++seen)
                clear += (row[x] >> 24) == 0;
        }
        return double(clear) / double(seen);
    }
    // Mean difference of all four channels over a rectangle, 0 (same) to 1 (opposite).
    double difference(const Picture& other, int x0, int y0, int w, int h) const {
        // Because the pixels are premultiplied, a transparent pixel compares as all zeros whatever
        // colour it once had.
        double sum = 0;
        for (int y = y0; y < y0 + h; ++y)
            for (int x = x0; x < x0 + w; ++x) {
                uint32_t a = pixel(x, y), b = other.pixel(x, y);
                for (int shift = 0; shift < 32; shift += 8)
                    sum += std::abs(int((a >> shift) & 0xFF) - int((b >> shift) & 0xFF));
            }
        // The sum of per-channel differences is scaled by the largest possible total, 255 for each
        // of four channels over w times h pixels.
        return sum / (255.0 * 4 * w * h);
    }

  private:
    Surface surface_;
};

// Compares only the square around the body, so changes elsewhere in the frame do not count.
double bodyDifference(const Device& d, const Picture& a, const Picture& b) {
    return a.difference(b, d.bodyX, d.bodyY, d.bodyDiameter, d.bodyDiameter);
}

TEST(Bundle, EveryFrameFolderIsThereForBothDeviceKinds) {
    // Group 1 must equal the folder name and group 2 the position in the sorted listing.
    const std::regex frameName(R"(([A-Za-z0-9]+)_(\d\d)\.png)");
    for (const Device& d : kDevices) {
        std::vector<std::string> folders(std::begin(kCharacterFolders), std::end(kCharacterFolders));
        folders.push_back("needle");
        for (const std::string& folder : folders) {
            SCOPED_TRACE(std::string(d.name) + " " + folder);
            std::vector<fs::path> frames = framesOf(d, folder);
            ASSERT_FALSE(frames.empty());
            // Zero-padded numbers from 00 without gaps: the sorted listing is the play order.
            for (size_t i = 0; i < frames.size(); ++i) {
                std::smatch m;
                std::string file = frames[i].filename().string();
                ASSERT_TRUE(std::regex_match(file, m, frameName)) << file;
                EXPECT_EQ(m[1].str(), folder);
                // Requiring the number to equal the index proves numbering starts at 00 with no
                // gaps or duplicates.
                EXPECT_EQ(std::stoul(m[2].str()), i) << file;
            }
        }
    }
}

TEST(Bundle, FrameCountsFitWhatTheAnimationsDoWithThem) {
    for (const Device& d : kDevices) {
        SCOPED_TRACE(d.name);
        // Closed mouth plus fifteen openings, one per loudness band.
        EXPECT_EQ(framesOf(d, "talk").size(), 16u);
        // The split asks for the new cell at frame index 7, which then plays on to the end.
        EXPECT_GE(framesOf(d, "multiply").size(), 12u);
        // At least one frame must exist, since an empty folder cannot be shown.
        EXPECT_GE(framesOf(d, "listen").size(), 1u);
        // The characters go crazy 2.3 s after the needle starts; at 10 frames a second
        // it is still on screen then.
        EXPECT_GT(framesOf(d, "needle").size(), 23u);
    }
}

TEST(Bundle, FramesAreTransparentPngsOfTheViewSize) {
    for (const Device& d : kDevices) {
        std::vector<std::string> folders(std::begin(kCharacterFolders), std::end(kCharacterFolders));
        folders.push_back("needle");
        for (const std::string& folder : folders) {
            // The needle covers the whole screen; every other folder matches the character view.
            const bool fullScreen = folder == "needle";
            const uint32_t w = fullScreen ? d.screenWidth : d.viewWidth,
                           h = fullScreen ? d.screenHeight : d.viewHeight;
            for (const fs::path& frame : framesOf(d, folder)) {
                SCOPED_TRACE(frame.string());
                PngHeader header = readPngHeader(frame);
                ASSERT_TRUE(header.valid);
                EXPECT_EQ(header.width, w);
                EXPECT_EQ(header.height, h);
                EXPECT_TRUE(header.hasAlpha()) << "colour type " << header.colourType;
                // The scene shows through around the character and around the syringe.
                Picture picture(frame);
                ASSERT_TRUE(picture.ok());
                // More than 30% of the sampled pixels must be fully clear.
                EXPECT_GT(picture.clearShare(), 0.3);
            }
        }
    }
}

TEST(Bundle, TheRestingBodyIsWhereTheCharacterCodeExpectsIt) {
    for (const Device& d : kDevices) {
        SCOPED_TRACE(d.name);
        // The first multiply frame serves as the resting pose for this test and the next.
        Picture rest(framesOf(d, "multiply").front());
        ASSERT_TRUE(rest.ok());
        // On the phone r is 45, so the centre is (67, 123); the four inner points lie 36 pixels
        // out, and the outer points 67 above and 58 diagonally away.
        const int r = d.bodyDiameter / 2, cx = d.bodyX + r, cy = d.bodyY + r;
        // Solid inside the body circle, clear well outside it.
        for (auto [dx, dy] :
             {std::pair{0, 0}, {-r * 8 / 10, 0}, {r * 8 / 10, 0}, {0, -r * 8 / 10}, {0, r * 8 / 10}})
            EXPECT_GT(rest.alpha(cx + dx, cy + dy), 200) << dx << "," << dy;
        EXPECT_EQ(rest.alpha(cx, cy - r * 3 / 2), 0);
        EXPECT_EQ(rest.alpha(cx - r * 13 / 10, cy - r * 13 / 10), 0);
        EXPECT_EQ(rest.alpha(cx + r * 13 / 10, cy - r * 13 / 10), 0);
    }
}

TEST(Bundle, AnimationsStartAndEndCloseToTheRestingPose) {
    // Folders whose first and last frames should match the resting pose; crazy, explode, talk and
    // listen are left out of this check.
    const char* const smooth[] = {"blink",         "lookLeftRight",  "sway",          "bumpUpDown",
                                  "bumpLeftRight", "laugh",          "laughGiggle",   "laughGuffaw",
                                  "eatPinkDonut",  "eatOrangeDonut", "eatBrownDonut", "multiply"};
    for (const Device& d : kDevices) {
        Picture rest(framesOf(d, "multiply").front());
        for (const char* folder : smooth) {
            SCOPED_TRACE(std::string(d.name) + " " + folder);
            std::vector<fs::path> frames = framesOf(d, folder);
            ASSERT_GE(frames.size(), 3u);
            // The middle frame is at index size/2, e.g. 6 of 12.
            Picture first(frames.front()), last(frames.back()), middle(frames[frames.size() / 2]);
            // Under 1% mean difference at both ends, but over 2% in the middle.
            EXPECT_LT(bodyDifference(d, rest, first), 0.01);
            EXPECT_LT(bodyDifference(d, rest, last), 0.01);
            // ... while the middle actually moves.
            EXPECT_GT(bodyDifference(d, rest, middle), 0.02);
        }
    }
}

TEST(Bundle, TalkFramesOpenTheMouthWiderForLouderLevels) {
    for (const Device& d : kDevices) {
        SCOPED_TRACE(d.name);
        std::vector<fs::path> frames = framesOf(d, "talk");
        ASSERT_EQ(frames.size(), 16u);
        Picture closed(frames[0]);
        // The mouth sits in the lower half of the body.
        const int x = d.bodyX + d.bodyDiameter / 4, y = d.bodyY + d.bodyDiameter / 2, w = d.bodyDiameter / 2,
                  h = d.bodyDiameter / 2;
        // The running maximum so far; each later frame may fall at most 3% below it, so with a
        // maximum of 0.10 the next must reach 0.097.
        double previous = 0;
        for (size_t i = 1; i < frames.size(); ++i) {
            double change = Picture(frames[i]).difference(closed, x, y, w, h);
            EXPECT_GE(change, previous * 0.97) << "frame " << i;
            previous = std::max(previous, change);
        }
        // The widest mouth must change the region by more than 5%, so the frames are not all
        // closed.
        EXPECT_GT(previous, 0.05);
    }
}

TEST(Bundle, BackgroundsAreRealJpegsOfTheScreenSize) {
    struct Case {
        const char* file;
        int width, height;
    };
    for (const Case& c :
         {Case{"Blood-membrane-iPhone.jpg", 320, 480}, Case{"Blood-membrane-iPad.jpg", 768, 1024}}) {
        SCOPED_TRACE(c.file);
        std::vector<unsigned char> bytes = readBytes(kBundle / c.file);
        ASSERT_GT(bytes.size(), 4u);
        // The file must start with the JPEG start-of-image marker before turbojpeg parses the
        // header.
        EXPECT_EQ(bytes[0], 0xFF);
        EXPECT_EQ(bytes[1], 0xD8);
        tjhandle handle = tjInitDecompress();
        int width = 0, height = 0, subsampling = 0, colourspace = 0;
        // Reads the size from the header without decoding the picture.
        ASSERT_EQ(tjDecompressHeader3(handle, bytes.data(), bytes.size(), &width, &height, &subsampling,
                                      &colourspace),
                  0);
        EXPECT_EQ(width, c.width);
        EXPECT_EQ(height, c.height);
        std::vector<unsigned char> rgb(size_t(width) * height * 3);
        // A full decode to RGB with pitch 0, which turbojpeg takes as width times three, proves
        // the image data itself is readable.
        EXPECT_EQ(
            tjDecompress2(handle, bytes.data(), bytes.size(), rgb.data(), width, 0, height, TJPF_RGB, 0), 0);
        tjDestroy(handle);
    }
}

TEST(Bundle, ButtonsAndPillHaveTheirSizesAndAlpha) {
    struct Case {
        std::string file;
        uint32_t size;
    };
    std::vector<Case> cases;
    // RecButton0 to RecButton3, each at 60 and 120 pixels; with the four button names, the about
    // icon and the others this makes 23 square files.
    for (int i = 0; i < 4; ++i) {
        cases.push_back({"RecButton" + std::to_string(i) + ".png", 60});
        cases.push_back({"RecButton" + std::to_string(i) + "-120.png", 120});
    }
    for (std::string name : {"gumb-donut", "gumb-donut2", "gumb-pill", "gumb-needle"}) {
        cases.push_back({name + "-60.png", 60});
        cases.push_back({name + "-120.png", 120});
    }
    cases.push_back({"gumb-about-40.png", 40});
    cases.push_back({"gumb-about-80.png", 80});
    cases.push_back({"pill-50.png", 50});
    cases.push_back({"pill-100.png", 100});
    cases.push_back({"check25.png", 25});
    cases.push_back({"mail.png", 40});
    cases.push_back({"gift.png", 40});
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file);
        PngHeader header = readPngHeader(kBundle / c.file);
        ASSERT_TRUE(header.valid);
        EXPECT_EQ(header.width, c.size);
        EXPECT_EQ(header.height, c.size);
        EXPECT_TRUE(header.hasAlpha());
    }
    // The pill's body: a disc of 44 at (3, 3) on the phone, 90 at (5, 5) on the tablet.
    struct Pill {
        const char* file;
        int offset, diameter;
    };
    // Phone: r 22, centre 25, inside 20, so pixels 5 to 45 across the disc must be fully opaque,
    // while the corner is clear and the top edge mid-point, above the disc, is at most half
    // opaque.
    for (const Pill& p : {Pill{"pill-50.png", 3, 44}, Pill{"pill-100.png", 5, 90}}) {
        SCOPED_TRACE(p.file);
        Picture pill(kBundle / p.file);
        ASSERT_TRUE(pill.ok());
        const int r = p.diameter / 2, c = p.offset + r, inside = r - 2;
        for (auto [dx, dy] : {std::pair{0, 0}, {-inside, 0}, {inside, 0}, {0, -inside}, {0, inside}})
            EXPECT_EQ(pill.alpha(c + dx, c + dy), 255) << dx << "," << dy;
        EXPECT_EQ(pill.alpha(0, 0), 0);
        EXPECT_LT(pill.alpha(c, 0), 128);
    }
}

TEST(Bundle, SoundsAre16BitMono11025HzAndAudible) {
    for (const char* name : {"laugh", "smeh", "laugh2", "laugh3", "krohotanje", "crazy_1", "crazy_1_alt",
                             "crazy_1_alt2", "explode", "explode2", "eat2", "multiply"}) {
        SCOPED_TRACE(name);
        fs::path path = kBundle / "SoundsBacteria" / (std::string(name) + ".wav");
        SF_INFO info{};
        SNDFILE* file = sf_open(path.c_str(), SFM_READ, &info);
        ASSERT_NE(file, nullptr) << sf_strerror(nullptr);
        // The format must match exactly: WAV container with 16-bit PCM.
        EXPECT_EQ(info.format, SF_FORMAT_WAV | SF_FORMAT_PCM_16);
        EXPECT_EQ(info.channels, 1);
        EXPECT_EQ(info.samplerate, 11025);
        // More than 2205 frames, i.e. longer than a fifth of a second.
        EXPECT_GT(info.frames, 11025 / 5);
        // Clamps a negative frame count to zero so the vector size cannot wrap.
        std::vector<short> samples(size_t(std::max<sf_count_t>(0, info.frames)));
        EXPECT_EQ(sf_read_short(file, samples.data(), sf_count_t(samples.size())),
                  sf_count_t(samples.size()));
        sf_close(file);
        int peak = 0;
        double energy = 0;
        for (short s : samples) {
            peak = std::max(peak, std::abs(int(s)));
            energy += double(s) * s;
        }
        // Dividing by at least 1 keeps an empty file from producing a division by zero.
        double rms = std::sqrt(energy / std::max<size_t>(1, samples.size()));
        // Peak above a quarter of full scale (8191) and below full scale; RMS above 2% of full
        // scale, about 655.
        EXPECT_GT(peak, 32767 / 4);
        EXPECT_LT(peak, 32767); // headroom: several characters are mixed together
        EXPECT_GT(rms, 32767 * 0.02);
    }
}

TEST(Bundle, AboutTextIsThere) {
    std::vector<unsigned char> text = readBytes(kBundle / "AboutBacteria.txt");
    // Over 100 bytes, and every byte below 0x80, i.e. plain ASCII.
    EXPECT_GT(text.size(), 100u);
    EXPECT_TRUE(std::all_of(text.begin(), text.end(), [](unsigned char c) { return c < 0x80; }));
}

} // namespace
