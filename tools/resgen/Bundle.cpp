#include "Bundle.h"

#include "CharacterAnimations.h"
#include "Needle.h"
#include "Output.h"
#include "Scenery.h"
#include "SocialButtons.h"
#include "Sounds.h"
#include "Synth.h"
#include "Texts.h"

#include <cairo.h>
#include <fontconfig/fontconfig.h>

#include <atomic>
#include <cstdio>
#include <exception>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

namespace resgen {
namespace {

using Task = std::function<void()>;

// Runs every task on a pool of threads; rethrows the first failure.
void runAll(const std::vector<Task>& tasks) {
    std::atomic<size_t> next{0};
    std::exception_ptr failure;
    std::mutex failureLock;
    auto worker = [&] {
        for (size_t i = next++; i < tasks.size(); i = next++) {
            try {
                tasks[i]();
            } catch (...) {
                std::lock_guard<std::mutex> lock(failureLock);
                if (!failure) failure = std::current_exception();
                next = tasks.size();
            }
        }
    };
    unsigned count = std::max(1u, std::min(std::thread::hardware_concurrency(), 16u));
    std::vector<std::thread> threads;
    for (unsigned i = 1; i < count; ++i)
        threads.emplace_back(worker);
    worker();
    for (std::thread& t : threads)
        t.join();
    if (failure) std::rethrow_exception(failure);
}

std::string join(const std::string& a, const std::string& b) {
    return a + "/" + b;
}

void addCharacterTasks(std::vector<Task>& tasks, const std::string& bundle, const DeviceLayout& layout,
                       const std::vector<FrameFolder>& folders) {
    const std::string root = join(bundle, layout.animationFolder);
    for (const FrameFolder& folder : folders) {
        makeDirectories(join(root, folder.name));
        for (size_t i = 0; i < folder.frames.size(); ++i) {
            tasks.push_back([&layout, &folder, i, root] {
                Canvas canvas(layout.viewWidth, layout.viewHeight);
                drawCharacter(canvas.cr(), layout, folder.frames[i]);
                writePng(canvas.surface.get(),
                         join(join(root, folder.name), frameFileName(folder.name, int(i))));
            });
        }
    }
}

void addNeedleTasks(std::vector<Task>& tasks, const std::string& bundle, const DeviceLayout& layout) {
    const std::string root = join(bundle, layout.animationFolder);
    makeDirectories(join(root, "needle"));
    for (int i = 0; i < kNeedleFrames; ++i) {
        tasks.push_back([&layout, i, root] {
            Canvas canvas(layout.screenWidth, layout.screenHeight);
            drawNeedleFrame(canvas.cr(), layout.screenWidth, layout.screenHeight, i);
            writePng(canvas.surface.get(), join(join(root, "needle"), frameFileName("needle", i)));
        });
    }
}

// A picture task: draw on a transparent canvas of that size, write PNG.
Task picture(std::string path, int width, int height, std::function<void(cairo_t*)> draw) {
    return [path = std::move(path), width, height, draw = std::move(draw)] {
        Canvas canvas(width, height);
        draw(canvas.cr());
        writePng(canvas.surface.get(), path);
    };
}

void addSceneryTasks(std::vector<Task>& tasks, const std::string& bundle, const DeviceLayout& layout) {
    const bool tablet = &layout == &tabletLayout();
    const int w = layout.screenWidth, h = layout.screenHeight;
    tasks.push_back([=] {
        Canvas canvas(w, h);
        drawBloodBackground(canvas.cr(), w, h);
        writeJpeg(canvas.surface.get(),
                  join(bundle, tablet ? "Blood-membrane-iPad.jpg" : "Blood-membrane-iPhone.jpg"), 88);
    });
    const int b = layout.buttonSize;
    const std::string recSuffix = tablet ? "-120" : "";
    for (int state = 0; state < 4; ++state)
        tasks.push_back(picture(join(bundle, "RecButton" + std::to_string(state) + recSuffix + ".png"), b, b,
                                [b, state](cairo_t* cr) { drawRecordButton(cr, b, state); }));
    struct Toy {
        const char* name;
        ToyIcon icon;
        bool enabled;
    };
    const Toy toys[] = {{"gumb-donut", ToyIcon::Donut, true},
                        {"gumb-donut2", ToyIcon::Donut, false},
                        {"gumb-pill", ToyIcon::Pill, true},
                        {"gumb-needle", ToyIcon::Needle, true}};
    for (const Toy& toy : toys)
        tasks.push_back(picture(join(bundle, std::string(toy.name) + layout.suffix + ".png"), b, b,
                                [b, toy](cairo_t* cr) { drawToyButton(cr, b, toy.icon, toy.enabled); }));
    const int a = layout.aboutButtonSize;
    tasks.push_back(picture(join(bundle, "gumb-about-" + std::to_string(a) + ".png"), a, a,
                            [a](cairo_t* cr) { drawToyButton(cr, a, ToyIcon::About, true); }));
    const int p = layout.pillSize;
    tasks.push_back(picture(join(bundle, "pill-" + std::to_string(p) + ".png"), p, p, [&layout](cairo_t* cr) {
        drawPillImage(cr, layout.pillBodyOffset, layout.pillBodyDiameter);
    }));
    const int x = tablet ? 44 : 30;
    tasks.push_back(picture(join(bundle, tablet ? "XIpad.png" : "X.png"), x, x,
                            [x](cairo_t* cr) { drawCloseButton(cr, x); }));
    // The sharing screen's panels: a form sheet of 540 points on the tablet.
    const int panelWidth = tablet ? 440 : 280, panelHeight = tablet ? 240 : 160;
    tasks.push_back(picture(join(bundle, tablet ? "SharePanelIpad.png" : "SharePanel.png"), panelWidth,
                            panelHeight, [=](cairo_t* cr) { drawSharePanel(cr, panelWidth, panelHeight); }));
    const int buttonWidth = tablet ? 180 : 120, buttonHeight = tablet ? 50 : 36;
    tasks.push_back(picture(join(bundle, tablet ? "ShareButtonIpad.png" : "ShareButton.png"), buttonWidth,
                            buttonHeight,
                            [=](cairo_t* cr) { drawShareButton(cr, buttonWidth, buttonHeight); }));
}

} // namespace

std::string frameFileName(const std::string& folder, int index) {
    char number[8];
    std::snprintf(number, sizeof number, "%02d", index);
    return folder + "_" + number + ".png";
}

int generateBundle(const std::string& bundle) {
    const DeviceLayout& phone = phoneLayout();
    const DeviceLayout& tablet = tabletLayout();
    for (const DeviceLayout* layout : {&phone, &tablet})
        removeTree(join(bundle, layout->animationFolder));
    removeTree(join(bundle, "SoundsBacteria"));
    makeDirectories(join(bundle, "SoundsBacteria"));

    const std::vector<FrameFolder> folders = characterFolders();
    std::vector<Task> tasks;
    // The big needle frames first, so the pool ends on small tasks.
    addNeedleTasks(tasks, bundle, tablet);
    addNeedleTasks(tasks, bundle, phone);
    addCharacterTasks(tasks, bundle, tablet, folders);
    addCharacterTasks(tasks, bundle, phone, folders);
    addSceneryTasks(tasks, bundle, phone);
    addSceneryTasks(tasks, bundle, tablet);
    tasks.push_back(picture(join(bundle, "aboutBack.png"), 320, 480,
                            [](cairo_t* cr) { drawAboutBackdrop(cr, 320, 480); }));
    tasks.push_back(picture(join(bundle, "aboutCharacter.png"), phone.viewWidth, phone.viewHeight,
                            [&phone](cairo_t* cr) { drawCharacter(cr, phone, restingPose()); }));
    tasks.push_back(picture(join(bundle, "check25.png"), 25, 25, [](cairo_t* cr) { drawCheckMark(cr, 25); }));
    tasks.push_back(picture(join(bundle, "mail.png"), 40, 40, [](cairo_t* cr) { drawMailMark(cr, 40); }));
    tasks.push_back(picture(join(bundle, "gift.png"), 40, 40, [](cairo_t* cr) { drawGiftMark(cr, 40); }));
    for (const SoundEffect& effect : soundEffects())
        tasks.push_back([effect, bundle] {
            writeWav(effect.make(), kOutputRate, join(join(bundle, "SoundsBacteria"), effect.name + ".wav"));
        });
    tasks.push_back([bundle] { writeText(aboutText(), join(bundle, "AboutBacteria.txt")); });
    tasks.push_back([bundle] { writeText(aboutPage(), join(bundle, "about.html")); });
    const std::string socialImages = join(bundle, "FBConnect.bundle/images");
    makeDirectories(socialImages);
    int socialCount = 0;
    const SocialPicture* social = socialPictures(&socialCount);
    for (int i = 0; i < socialCount; ++i)
        tasks.push_back([picture = social[i], socialImages] { writeSocialPicture(picture, socialImages); });
    runAll(tasks);
    // The buttons' words loaded fonts: hand back what cairo and fontconfig keep for them.
    cairo_debug_reset_static_data();
    FcFini();
    return int(tasks.size());
}

} // namespace resgen
