#pragma once
// An MJPEG AVI writer: one stream of already compressed frames (JPEG data, "MJPG") and,
// optionally, one stream of uncompressed PCM sound, followed by an "idx1" index. Plain
// functions over a state record and a standard file stream; it knows nothing of takes
// or images.
//
// Layout: "RIFF" "AVI ", the "hdrl" list (main header, the video "strl", the sound "strl"
// when there is sound), a "JUNK" filler up to offset 4096, the "movi" list of chunks in
// the order they were added ("00dc" frames, "01wb" sound), then "idx1". Every chunk's size
// field holds its data length and zero bytes pad the data to a multiple of 4; the index
// gives each chunk's code, the key-frame flag, its offset from the "movi" code and its
// data length. The sound stream's length counts samples.
//
// Every write is checked: a function that fails marks the state, and avi_writer_close
// reports the failure (the caller then removes the file).
#include <cstdint>
#include <cstdio>

struct AviAudioFormat {
    int32_t channels;
    int32_t bits;
    int32_t samples_per_second;
};

struct AviStreamHeader {
    char data_type[5];
    char codec[5];
    int32_t flags;
    int32_t priority;
    int32_t initial_frames;
    int32_t time_scale;
    int32_t data_rate;
    int32_t start_time;
    int32_t data_length;
    int32_t buffer_size;
    int32_t quality;
    int32_t sample_size;
};

struct AviWriterState {
    FILE* out;

    // Main header, in file order.
    int32_t time_delay;
    int32_t data_rate;
    int32_t reserved;
    int32_t flags;
    int32_t number_of_frames;
    int32_t initial_frames;
    int32_t data_streams;
    int32_t buffer_size;
    int32_t width;
    int32_t height;
    int32_t time_scale;
    int32_t playback_data_rate;
    int32_t starting_time;
    int32_t data_length;

    AviStreamHeader stream_header_v;

    // Bitmap header.
    int32_t bih_header_size;
    int32_t bih_width;
    int32_t bih_height;
    int16_t bih_planes;
    int16_t bih_bit_count;
    int32_t bih_compression;
    int32_t bih_image_size;
    int32_t bih_x_pels_per_meter;
    int32_t bih_y_pels_per_meter;
    int32_t bih_colors_used;
    int32_t bih_colors_important;
    int32_t* bih_palette;

    AviStreamHeader stream_header_a;

    // Wave format.
    int16_t format_type;
    int16_t channels;
    int32_t sample_rate;
    int32_t bytes_per_second;
    int16_t block_align;
    int16_t bits_per_sample;
    int16_t size;

    long movi_ptr;

    // The index: one entry per chunk, its data length with the top bit set for sound.
    int32_t index_ptr;
    int32_t index_count;
    int32_t* index;
    int32_t chunks;

    // Bytes of sound chunks written (data only), for the sound stream's sample count.
    int64_t audio_bytes;
    // A write failed since the open.
    bool failed;
};

// Creates or truncates the file; nullptr (and no file) when it cannot be created or the
// header cannot be written. `audio` may be nullptr for a file without sound.
AviWriterState* avi_writer_open(const char* path, int32_t width, int32_t height, const char* codec,
                                int32_t fps, const AviAudioFormat* audio);
// Append one "00dc" chunk; 0, or -1 when the write failed.
int avi_writer_add_frame(AviWriterState* avi, const uint8_t* data, int32_t length);
// Append one "01wb" chunk of `length` bytes of sound; 0, or -1 when the write failed.
int avi_writer_add_audio(AviWriterState* avi, const uint8_t* data, int32_t length);
// Finishes the file and releases the state; 0, or -1 when any write since the open failed
// (the file is then incomplete and the caller should remove it).
int avi_writer_close(AviWriterState* avi);

// Low-level writing; each marks the state failed when the stream refuses the bytes.
void write_avi_header_chunk(AviWriterState* avi);
void write_stream_header(AviWriterState* avi, const AviStreamHeader* header);
void write_chars_bin(AviWriterState* avi, const char* s, int count);
void write_chars(AviWriterState* avi, const char* s);
void write_short(AviWriterState* avi, int n);
void write_int(AviWriterState* avi, int n);
