#pragma once
// The files of the video export: where they go (Documents, and its folder "AR" that each
// export empties and the sharing screen's close and the quit remove), and how they are
// written and read, with the system's reason and the path when that fails. The folder AR is
// claimed (plat::FolderInUse) from its making to its removal, so that a later start removes
// what a killed run left there, the user's voice among it, and neither a start nor an
// export nor a close ever removes another running copy's.
#include "platform/foundation/FileContents.h"

#include <cstdint>
#include <cstdio>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

class AnimRecordingExportFiles {
  public:
    // The file `name` directly in Documents.
    static std::string documentsFile(const std::string& name);
    // Documents/"AR", or the file `name` in it.
    static std::string documentsPathAR(const std::string& name = {});
    // Removes the AR folder and everything in it, never following a link, unless another
    // running copy holds it; failures ignored.
    static void deleteARFolder();
    // The AR folder emptied: removed and made again without its parents, and claimed.
    // Nothing on success, else what went wrong; another running copy's folder is left as it
    // is and said to be that copy's.
    static std::optional<std::string> resetARFolder();
    static void removeFile(const std::string& path);
    // For the start of a run: removes the AR folder when no running copy uses it.
    static void removeKilledExportsWork();
    // Whether `name` is a file the export replaces whole in Documents: the merged frames
    // "VideoFrame%03d.jpg" and the scaled backgrounds "<folder><file>-<width>x<height>".
    static bool isWrittenInDocuments(std::string_view name);
    // The name of merged frame `number` and of the background `basePath` scaled to `size`.
    static std::string mergedFrameName(int32_t number);
    static std::string scaledBackgroundName(const std::string& basePath, double width, double height);

    // Writes `data` beside `path` and renames it over it, so a reader never sees half a
    // file; flushed to the disk only when asked. Nothing on success, else what went wrong.
    static std::optional<std::string>
    writeAtomically(const std::string& path, const std::vector<uint8_t>& data, plat::Durability durability);
    // The file's bytes (a regular file, not through a link); false with errno set otherwise.
    static bool readWholeFile(const std::string& path, std::vector<uint8_t>& data);

    // "<what> <path>: <the system's text for error>" (without the text when error is 0).
    static std::string systemProblem(const std::string& what, const std::string& path, int error);

    // `format` filled with `values` (at most 511 characters).
    static std::string printed(const char* format, auto... values) {
        char text[512];
        std::snprintf(text, sizeof text, format, values...);
        return text;
    }
};
