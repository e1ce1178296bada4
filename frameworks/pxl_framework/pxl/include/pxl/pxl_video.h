#pragma once

#include <memory>
#include <string>

namespace PXL {

class TheoraStream;

// One pixel of studio-range BT.601 Y'CbCr as RGBA (alpha 255), in integer arithmetic.
void ConvertYUVToRGBA(unsigned char y, unsigned char u, unsigned char v, unsigned char rgba[4]);

// Plays an Ogg/Theora clip, found through the read paths, by time: Update asks for the
// frame at a time in seconds, then the picture is taken as RGBA or as its Y'CbCr planes.
// Only 4:2:0 clips in colour spaces 0-2 play; any other clip yields no frames. One thread
// at a time.
class VideoPlayer {
public:
    explicit VideoPlayer(const char* clipName);
    ~VideoPlayer();
    VideoPlayer(const VideoPlayer&) = delete;
    VideoPlayer& operator=(const VideoPlayer&) = delete;

    const std::string& GetClipName() const { return m_clipName; }

    // 1: a new frame is ready (or frameFlag was set); 0: no new frame, the last one stays;
    // -1: no frame has been decoded at all. Decodes only while the time is more than 0.5 s
    // past the current frame's end; going back restarts from the start; once the end has
    // been reached the clip loops.
    int Update(float time, bool frameFlag = false);
    // width x height x 4 bytes, rows packed; 0 on success.
    int GetFrameRGBA(unsigned char* destination);
    // The current frame's planes, owned by the decoder and valid until the next Update;
    // hdec/vdec are 1 when the chroma planes have half the width/height. False without a
    // frame.
    bool GetYUVPlanes(unsigned char*& y, unsigned char*& u, unsigned char*& v, int& yStride, int& uStride,
                      int& vStride, int& hdec, int& vdec);

    int width = 0;   // encoded frame size (a multiple of 16)
    int height = 0;

private:
    int m_lastResult = 1;
    std::string m_clipName;
    std::unique_ptr<TheoraStream> m_stream;
};

}  // namespace PXL
