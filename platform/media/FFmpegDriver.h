#pragma once
// The video encoder run inside the process with a command-line style argument vector.
//
// Gives: main_ffmpeg, which joins an AAC sound file and a numbered JPEG image sequence into
// an MPEG-4 part 2 video (yuv420p) at a given bit rate and size, the sound copied (its
// encoder's priming, as the codec or a CAF file's packet table declares it, skipped by the
// container's edit list, so that the first real sample plays with the first picture). It takes
// exactly this vector of 19 NUL-terminated strings:
//   ffmpeg -i <sound> -f image2 -r 10 -i <dir/pattern> -r 10 -acodec copy -b <bit rate>
//   -s <width>x<height> -y <output>
// The pattern's last path component holds one "%d" or "%0Nd" (the frame number, the first
// file numbered 0 to 4, then consecutive up to the first missing one) and "%%" for a
// literal '%'; folders before it are taken literally. Frames may differ in size: each is
// scaled (full-range JPEG colour converted to video range). The container follows from
// the output's extension ("mp4" gives an MP4 file); an existing file is overwritten.
// Returns 0 on success; any other vector, an unreadable input or a failed write returns 1
// with everything released (the output may then be left incomplete; the caller removes
// it). `progress` (may be empty) hears the number of frames encoded so far, on the
// calling thread, at most every 0.5 s of the program's clock and once at the end of a
// successful run; it carries its own context (whom to tell) and is forgotten with the
// run. Runs any number of times in one process; runs from several threads take turns.
// Leaves out: every other option of the command-line program, other codecs, filters,
// stream maps, subtitles, hardware encoders and anything but local files.

#include <functional>

using FFmpegProgressFunction = std::function<void(int framesEncoded)>;

int main_ffmpeg(int argc, char** argv, FFmpegProgressFunction progress);
