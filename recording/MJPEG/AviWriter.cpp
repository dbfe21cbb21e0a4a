#include "recording/MJPEG/AviWriter.h"

#include <cstdlib>
#include <cstring>
#include <initializer_list>

namespace {

constexpr int32_t kIndexStep = 1024;
constexpr uint32_t kAudioBit = 0x80000000u;
constexpr long kMoviStart = 4096;
constexpr char kJunk[] = "JUNK IN THE CHUNK! ";

// Four-character code packed little-endian, first character in the lowest byte.
int32_t packCode(const char* code) {
    uint32_t packed = 0;
    for (int i = 3; i >= 0; --i)
        packed = packed << 8 | uint8_t(code[i]);
    return int32_t(packed);
}

int32_t paddingFor(int32_t length) {
    return length % 4 == 0 ? 0 : 4 - length % 4;
}

void setCode(char (&field)[5], const char* code) {
    std::memcpy(field, code, 4);
    field[4] = '\0';
}

void writeBytes(AviWriterState* avi, const void* data, size_t count) {
    if (count > 0 && std::fwrite(data, 1, count, avi->out) != count) avi->failed = true;
}

// Writes the size field at `sizeField` as the bytes from after it to the current position.
void patchLength(AviWriterState* avi, long sizeField) {
    const long end = std::ftell(avi->out);
    if (end < 0 || std::fseek(avi->out, sizeField, SEEK_SET) != 0) {
        avi->failed = true;
        return;
    }
    write_int(avi, int(end - sizeField - 4));
    if (std::fseek(avi->out, end, SEEK_SET) != 0) avi->failed = true;
}

int addChunk(AviWriterState* avi, const char* code, const uint8_t* data, int32_t length, bool audio) {
    if (!avi || length < 0 || (length > 0 && !data)) return -1;
    if (avi->chunks + 1 >= avi->index_count) {
        void* grown = std::realloc(avi->index, sizeof(int32_t) * size_t(avi->index_count + kIndexStep));
        if (!grown) {
            avi->failed = true;
            return -1;
        }
        avi->index = static_cast<int32_t*>(grown);
        avi->index_count += kIndexStep;
    }
    avi->chunks++;
    const int32_t padding = paddingFor(length);
    avi->index[avi->index_ptr++] = int32_t(uint32_t(length) | (audio ? kAudioBit : 0u));

    static const uint8_t zeros[4] = {0, 0, 0, 0};
    const bool before = avi->failed;
    avi->failed = false;
    write_chars_bin(avi, code, 4);
    write_int(avi, length);
    writeBytes(avi, data, size_t(length));
    writeBytes(avi, zeros, size_t(padding));
    const bool failedNow = avi->failed;
    avi->failed = before || failedNow;

    if (audio) {
        avi->audio_bytes += length;
        const int32_t blockAlign = avi->block_align > 0 ? avi->block_align : 1;
        avi->stream_header_a.data_length = int32_t(avi->audio_bytes / blockAlign);
    } else {
        avi->stream_header_v.data_length++;
    }
    return failedNow ? -1 : 0;
}

} // namespace

void write_int(AviWriterState* avi, int n) {
    const uint32_t v = uint32_t(n);
    const uint8_t bytes[4] = {uint8_t(v), uint8_t(v >> 8), uint8_t(v >> 16), uint8_t(v >> 24)};
    writeBytes(avi, bytes, 4);
}

void write_short(AviWriterState* avi, int n) {
    const uint16_t v = uint16_t(n);
    const uint8_t bytes[2] = {uint8_t(v), uint8_t(v >> 8)};
    writeBytes(avi, bytes, 2);
}

void write_chars_bin(AviWriterState* avi, const char* s, int count) {
    writeBytes(avi, s, size_t(count));
}

void write_chars(AviWriterState* avi, const char* s) {
    writeBytes(avi, s, strnlen(s, 255));
}

void write_stream_header(AviWriterState* avi, const AviStreamHeader* header) {
    write_chars_bin(avi, "strh", 4);
    write_int(avi, 56);
    write_chars_bin(avi, header->data_type, 4);
    write_chars_bin(avi, header->codec, 4);
    write_int(avi, header->flags);
    write_int(avi, header->priority);
    write_int(avi, header->initial_frames);
    write_int(avi, header->time_scale);
    write_int(avi, header->data_rate);
    write_int(avi, header->start_time);
    write_int(avi, header->data_length);
    write_int(avi, header->buffer_size);
    write_int(avi, header->quality);
    write_int(avi, header->sample_size);
    write_int(avi, 0); // frame rectangle
    write_int(avi, 0);
}

// Opens a stream's "strl" list: its header, then the format chunk's name and size, whose
// content the caller writes. Gives where the list's length goes.
static long beginStreamList(AviWriterState* avi, const AviStreamHeader* header, int32_t formatSize) {
    write_chars_bin(avi, "LIST", 4);
    const long sizeAt = std::ftell(avi->out);
    write_int(avi, 0);
    write_chars_bin(avi, "strl", 4);
    write_stream_header(avi, header);
    write_chars_bin(avi, "strf", 4);
    write_int(avi, formatSize);
    return sizeAt;
}

void write_avi_header_chunk(AviWriterState* avi) {
    const bool sound = avi->data_streams == 2;
    write_chars_bin(avi, "LIST", 4);
    const long hdrlSize = std::ftell(avi->out);
    write_int(avi, 0);
    write_chars_bin(avi, "hdrl", 4);

    write_chars_bin(avi, "avih", 4);
    write_int(avi, 56);
    for (int32_t value : {avi->time_delay, avi->data_rate, avi->reserved, avi->flags, avi->number_of_frames,
                          avi->initial_frames, avi->data_streams, avi->buffer_size, avi->width, avi->height,
                          avi->time_scale, avi->playback_data_rate, avi->starting_time, avi->data_length})
        write_int(avi, value);

    const long videoSize = beginStreamList(avi, &avi->stream_header_v, 40);
    write_int(avi, avi->bih_header_size);
    write_int(avi, avi->bih_width);
    write_int(avi, avi->bih_height);
    write_short(avi, avi->bih_planes);
    write_short(avi, avi->bih_bit_count);
    write_int(avi, avi->bih_compression);
    write_int(avi, avi->bih_image_size);
    write_int(avi, avi->bih_x_pels_per_meter);
    write_int(avi, avi->bih_y_pels_per_meter);
    write_int(avi, avi->bih_colors_used);
    write_int(avi, avi->bih_colors_important);
    if (avi->bih_palette) {
        for (int32_t i = 0; i < avi->bih_colors_used; ++i) {
            const uint32_t c = uint32_t(avi->bih_palette[i]);
            const uint8_t bytes[4] = {uint8_t(c >> 16), uint8_t(c >> 8), uint8_t(c), 0};
            writeBytes(avi, bytes, 4);
        }
    }
    patchLength(avi, videoSize);

    if (sound) {
        const long audioSize = beginStreamList(avi, &avi->stream_header_a, 18);
        write_short(avi, avi->format_type);
        write_short(avi, avi->channels);
        write_int(avi, avi->sample_rate);
        write_int(avi, avi->bytes_per_second);
        write_short(avi, avi->block_align);
        write_short(avi, avi->bits_per_sample);
        write_short(avi, avi->size);
        patchLength(avi, audioSize);
    }
    patchLength(avi, hdrlSize);

    // Filler up to the "movi" list at a fixed offset.
    write_chars_bin(avi, "JUNK", 4);
    const long junkSize = std::ftell(avi->out);
    const long filler = kMoviStart - (junkSize + 4);
    write_int(avi, int(filler));
    const size_t period = sizeof(kJunk) - 1;
    for (long written = 0; written < filler;) {
        const size_t n = size_t(filler - written) < period ? size_t(filler - written) : period;
        writeBytes(avi, kJunk, n);
        written += long(n);
    }
}

AviWriterState* avi_writer_open(const char* path, int32_t width, int32_t height, const char* codec,
                                int32_t fps, const AviAudioFormat* audio) {
    if (!path || !codec || std::strlen(codec) < 4 || fps <= 0 || width <= 0 || height <= 0) return nullptr;
    if (audio && (audio->channels <= 0 || audio->bits <= 0 || audio->samples_per_second <= 0)) return nullptr;
    FILE* out = std::fopen(path, "w+b");
    if (!out) return nullptr;
    auto* avi = static_cast<AviWriterState*>(std::calloc(1, sizeof(AviWriterState)));
    if (!avi) {
        std::fclose(out);
        std::remove(path);
        return nullptr;
    }
    avi->out = out;

    const int32_t frameBytes = width * height * 3;
    avi->time_delay = 1000000 / fps;
    avi->data_rate = frameBytes;
    avi->flags = 0x10;
    avi->data_streams = audio ? 2 : 1;
    avi->buffer_size = frameBytes;
    avi->width = width;
    avi->height = height;

    setCode(avi->stream_header_v.data_type, "vids");
    setCode(avi->stream_header_v.codec, codec);
    avi->stream_header_v.time_scale = 1;
    avi->stream_header_v.data_rate = fps;
    avi->stream_header_v.buffer_size = frameBytes;

    avi->bih_header_size = 40;
    avi->bih_width = width;
    avi->bih_height = height;
    avi->bih_planes = 1;
    avi->bih_bit_count = 24;
    avi->bih_compression = packCode(codec);
    avi->bih_image_size = frameBytes;

    if (audio) {
        const int32_t blockAlign = audio->channels * audio->bits / 8;
        setCode(avi->stream_header_a.data_type, "auds");
        std::memcpy(avi->stream_header_a.codec, "\1\0\0\0", 5);
        avi->stream_header_a.time_scale = 1;
        avi->stream_header_a.data_rate = audio->samples_per_second;
        avi->stream_header_a.buffer_size = audio->samples_per_second * blockAlign;
        avi->stream_header_a.quality = -1;
        avi->stream_header_a.sample_size = blockAlign;
        avi->format_type = 1;
        avi->channels = int16_t(audio->channels);
        avi->sample_rate = audio->samples_per_second;
        avi->bytes_per_second = audio->samples_per_second * blockAlign;
        avi->block_align = int16_t(blockAlign);
        avi->bits_per_sample = int16_t(audio->bits);
    }

    write_chars_bin(avi, "RIFF", 4);
    write_int(avi, 0);
    write_chars_bin(avi, "AVI ", 4);
    write_avi_header_chunk(avi);
    write_chars_bin(avi, "LIST", 4);
    avi->movi_ptr = std::ftell(out);
    write_int(avi, 0);
    write_chars_bin(avi, "movi", 4);

    avi->index_count = kIndexStep;
    avi->index = static_cast<int32_t*>(std::malloc(sizeof(int32_t) * kIndexStep));
    if (!avi->index || avi->failed || std::fflush(out) != 0) {
        std::free(avi->index);
        std::free(avi);
        std::fclose(out);
        std::remove(path);
        return nullptr;
    }
    return avi;
}

int avi_writer_add_frame(AviWriterState* avi, const uint8_t* data, int32_t length) {
    return addChunk(avi, "00dc", data, length, false);
}

int avi_writer_add_audio(AviWriterState* avi, const uint8_t* data, int32_t length) {
    return addChunk(avi, "01wb", data, length, true);
}

int avi_writer_close(AviWriterState* avi) {
    if (!avi) return -1;
    patchLength(avi, avi->movi_ptr);

    write_chars_bin(avi, "idx1", 4);
    const long indexSize = std::ftell(avi->out);
    write_int(avi, 0);
    int32_t offset = 4;
    for (int32_t i = 0; i < avi->index_ptr; ++i) {
        const uint32_t entry = uint32_t(avi->index[i]);
        const bool audio = (entry & kAudioBit) != 0;
        const int32_t length = int32_t(entry & ~kAudioBit);
        write_chars_bin(avi, audio ? "01wb" : "00dc", 4);
        write_int(avi, 0x10);
        write_int(avi, offset);
        write_int(avi, length);
        offset += length + paddingFor(length) + 8;
    }
    patchLength(avi, indexSize);
    std::free(avi->index);
    avi->index = nullptr;
    avi->number_of_frames = avi->stream_header_v.data_length;

    if (std::fseek(avi->out, 12, SEEK_SET) != 0) avi->failed = true;
    write_avi_header_chunk(avi);
    if (std::fseek(avi->out, 0, SEEK_END) != 0) avi->failed = true;
    patchLength(avi, 4);

    std::free(avi->bih_palette);
    bool failed = avi->failed || std::fflush(avi->out) != 0 || std::ferror(avi->out);
    if (std::fclose(avi->out) != 0) failed = true;
    std::free(avi);
    return failed ? -1 : 0;
}
