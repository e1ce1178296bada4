// Writes a deterministic Ogg/Theora clip of turning pinwheels:
//   theora_clipgen --out FILE [--width W] [--height H] [--frames N] [--fps F] [--chroma 420|444]
// W and H must be multiples of 16. The file is written under a temporary name and renamed
// when complete, so an interrupted run leaves no partial clip behind.

#include <theora/theoraenc.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <future>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "pinwheel_scene.h"

namespace {

// The defaults pass parse's own checks: 1280 and 720 are 80 and 45 times 16.
struct Options {
    std::string out;
    int width = 1280, height = 720, frames = 250, fps = 1;
    bool halfChroma = true;
};

// Accepts a whole decimal number from 0 to 100000. The end pointer rejects trailing text such as
// "12x", the first test rejects an empty string, and a number too big for long is clamped by
// strtol and then fails the range check. Zero passes here; parse refuses it where it makes no
// sense.
int parseInt(const char* text, const char* name)
{
    char* end = nullptr;
    const long value = std::strtol(text, &end, 10);
    if (*text == '\0' || *end != '\0' || value < 0 || value > 100000)
        throw std::runtime_error(std::string("bad value for ") + name + ": " + text);
    return static_cast<int>(value);
}

// Reads options as name and value pairs, so a lone last argument fails before its name is looked
// at. A repeated option keeps its last value. Sizes and rate are checked after the loop, when the
// order of the options no longer matters.
Options parse(int argc, char** argv)
{
    Options o;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        if (i + 1 >= argc) throw std::runtime_error("missing value after " + arg);
        const char* value = argv[++i];
        if (arg == "--out") o.out = value;
        else if (arg == "--width") o.width = parseInt(value, "--width");
        else if (arg == "--height") o.height = parseInt(value, "--height");
        else if (arg == "--frames") o.frames = parseInt(value, "--frames");
        else if (arg == "--fps") o.fps = parseInt(value, "--fps");
        else if (arg == "--chroma") {
            if (std::strcmp(value, "420") != 0 && std::strcmp(value, "444") != 0)
                throw std::runtime_error("--chroma takes 420 or 444");
            o.halfChroma = std::strcmp(value, "420") == 0;
        } else throw std::runtime_error("unknown option " + arg);
    }
    if (o.out.empty()) throw std::runtime_error("--out is required");
    if (o.width <= 0 || o.height <= 0 || o.width % 16 || o.height % 16)
        throw std::runtime_error("width and height must be positive multiples of 16");
    if (o.fps <= 0) throw std::runtime_error("--fps must be positive");
    return o;
}

// An Ogg/Theora file being written.
class TheoraWriter {
public:
    // Borrows the file: the caller opens and closes it and must keep it open for the writer's
    // lifetime. The stream headers are written before the constructor returns, so frames can
    // follow at once.
    TheoraWriter(const Options& o, FILE* file) : file_(file)
    {
        th_info info;
        th_info_init(&info);
        info.frame_width = info.pic_width = static_cast<ogg_uint32_t>(o.width);
        info.frame_height = info.pic_height = static_cast<ogg_uint32_t>(o.height);
        info.fps_numerator = static_cast<ogg_uint32_t>(o.fps);
        info.fps_denominator = 1;
        info.aspect_numerator = info.aspect_denominator = 1;
        info.colorspace = TH_CS_ITU_REC_470BG;
        info.pixel_fmt = o.halfChroma ? TH_PF_420 : TH_PF_444;
        // With no target bitrate the encoder works to the constant quality below, on a scale of 0
        // to 63.
        info.target_bitrate = 0;
        info.quality = 40;
        // Also bounds the distance between key frames, here 1 << 6 = 64 frames.
        info.keyframe_granule_shift = 6;
        encoder_ = th_encode_alloc(&info);
        th_info_clear(&info);
        if (!encoder_) throw std::runtime_error("the Theora encoder refused the settings");
        // fastest encoding: the clip is test input, not a showcase
        int level = 0;
        if (th_encode_ctl(encoder_, TH_ENCCTL_GET_SPLEVEL_MAX, &level, sizeof level) == 0)
            th_encode_ctl(encoder_, TH_ENCCTL_SET_SPLEVEL, &level, sizeof level);
        // a fixed serial number keeps the file the same from run to run
        ogg_stream_init(&stream_, 0x70786c31);
        writeHeaders();
    }
    // Only releases memory. Packets still waiting for a full page are lost unless finish() ran
    // first.
    ~TheoraWriter()
    {
        ogg_stream_clear(&stream_);
        th_encode_free(encoder_);
    }
    TheoraWriter(const TheoraWriter&) = delete;
    TheoraWriter& operator=(const TheoraWriter&) = delete;

    // Feeds one frame and moves every packet it yields into the Ogg stream. Frames must come in
    // display order, and last must be true for the final one alone, because it marks the end of
    // the stream.
    void addFrame(const clipgen::YCbCrFrame& frame, bool last)
    {
        th_ycbcr_buffer planes;
        // The planes are tightly packed, so the stride equals the width. The cast only satisfies
        // the library's non-const field; the encoder reads the pixels.
        planes[0] = {frame.width, frame.height, frame.width, const_cast<unsigned char*>(frame.y.data())};
        planes[1] = {frame.chromaWidth, frame.chromaHeight, frame.chromaWidth, const_cast<unsigned char*>(frame.cb.data())};
        planes[2] = {frame.chromaWidth, frame.chromaHeight, frame.chromaWidth, const_cast<unsigned char*>(frame.cr.data())};
        if (th_encode_ycbcr_in(encoder_, planes) != 0) throw std::runtime_error("the encoder refused a frame");
        ogg_packet packet;
        int got;
        while ((got = th_encode_packetout(encoder_, last ? 1 : 0, &packet)) > 0) ogg_stream_packetin(&stream_, &packet);
        if (got < 0) throw std::runtime_error("the encoder failed");
        // pageout hands over a page only once enough data has gathered, so the tail of the clip
        // usually stays in stream_ until finish().
        ogg_page page;
        while (ogg_stream_pageout(&stream_, &page)) writePage(page);
    }

    void finish()
    {
        ogg_page page;
        while (ogg_stream_flush(&stream_, &page)) writePage(page);
    }

private:
    void writeHeaders()
    {
        th_comment comment;
        th_comment_init(&comment);
        ogg_packet packet;
        ogg_page page;
        bool first = true;
        int got;
        // The encoder returns one header packet per call and 0 after the last; all must be taken
        // before the first frame goes in.
        while ((got = th_encode_flushheader(encoder_, &comment, &packet)) > 0) {
            ogg_stream_packetin(&stream_, &packet);
            // the identification header alone on the first page
            if (first)
                while (ogg_stream_flush(&stream_, &page)) writePage(page);
            first = false;
        }
        th_comment_clear(&comment);
        // The flush after this check closes the header pages, so that frame data begins on a page
        // of its own.
        if (got < 0) throw std::runtime_error("the encoder gave no headers");
        while (ogg_stream_flush(&stream_, &page)) writePage(page);
    }

    void writePage(const ogg_page& page)
    {
        // The page points into the stream's own buffers, so it has to be written before the next
        // page is asked for.
        if (std::fwrite(page.header, 1, static_cast<size_t>(page.header_len), file_) != static_cast<size_t>(page.header_len) ||
            std::fwrite(page.body, 1, static_cast<size_t>(page.body_len), file_) != static_cast<size_t>(page.body_len))
            throw std::runtime_error("cannot write the clip");
    }

    FILE* file_;
    th_enc_ctx* encoder_ = nullptr;
    ogg_stream_state stream_;
};

// Frames [first, first + count) rendered on a few threads.
std::vector<clipgen::YCbCrFrame> renderBlock(const clipgen::PinwheelScene& scene, const Options& o, int first, int count)
{
    // Sized before the threads start: each worker fills its own element and the vector never
    // reallocates, so no lock is needed. The joins below must come before the return, since the
    // workers hold references to locals.
    std::vector<clipgen::YCbCrFrame> frames(static_cast<size_t>(count));
    std::vector<std::thread> workers;
    for (int k = 0; k < count; ++k)
        workers.emplace_back([&, k] { scene.render(first + k, o.halfChroma, frames[static_cast<size_t>(k)]); });
    for (std::thread& w : workers) w.join();
    return frames;
}

// Renders and encodes as a two-stage pipeline over blocks of four frames. Rendering may run in
// parallel, but addFrame is called from this thread alone, in frame order.
void writeClip(const Options& o)
{
    const std::string partial = o.out + ".partial";
    FILE* file = std::fopen(partial.c_str(), "wb");
    if (!file) throw std::runtime_error("cannot create " + partial);
    try {
        TheoraWriter writer(o, file);
        const clipgen::PinwheelScene scene(o.width, o.height);
        // the next block renders while the encoder works through the current one
        constexpr int kBlock = 4;
        auto block = [&](int first) {
            // The count is clipped to the frames left. With 250 frames the block at 248 holds 2,
            // and the one requested at 252 gets max(0, -2) = 0 and comes back empty.
            return std::async(std::launch::async, renderBlock, std::cref(scene), std::cref(o), first,
                              std::max(0, std::min(kBlock, o.frames - first)));
        };
        // Declared after scene on purpose of lifetime: if encoding throws, this future's
        // destructor waits for the running block before scene is destroyed.
        auto next = block(0);
        for (int first = 0; first < o.frames; first += kBlock) {
            std::vector<clipgen::YCbCrFrame> frames = next.get();
            next = block(first + kBlock);
            for (size_t k = 0; k < frames.size(); ++k) {
                const int t = first + static_cast<int>(k);
                writer.addFrame(frames[k], t + 1 == o.frames);
            }
        }
        next.wait();
        writer.finish();
    } catch (...) {
        // By now the writer has been destroyed, so nothing uses the file any more.
        std::fclose(file);
        std::remove(partial.c_str());
        throw;
    }
    // Buffered data may fail to reach the disk only at fclose, so its result decides whether the
    // rename is tried.
    if (std::fclose(file) != 0 || std::rename(partial.c_str(), o.out.c_str()) != 0) {
        std::remove(partial.c_str());
        throw std::runtime_error("cannot write " + o.out);
    }
}

}  // namespace

int main(int argc, char** argv)
{
    try {
        writeClip(parse(argc, argv));
        return 0;
    } catch (const std::exception& e) {
        std::fprintf(stderr, "theora_clipgen: %s\n", e.what());
        return 1;
    }
}
