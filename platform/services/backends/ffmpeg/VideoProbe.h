#pragma once
// What libavformat makes of a video file: whether its streams are ones our export writes.
//
// Gives: true for a regular file that libavformat opens and reads stream information
// from, holding at least one video stream, every video stream MPEG-4 part 2 or MJPEG and
// every sound stream AAC or 16-bit PCM, and no stream of another kind. FFmpeg's own
// messages are silenced. Leaves out: decoding any frame (a file broken after its headers
// passes), and every other codec a desktop player could show.
#include <string>

namespace plat::ffmpeg {

bool isVideoOurExportWrites(const std::string& path);

} // namespace plat::ffmpeg
