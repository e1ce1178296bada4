#pragma once

#include <ogg/ogg.h>
#include <theora/theoradec.h>

#include <memory>
#include <string>

#include "pxl/pxl_io.h"

namespace PXL {

// Decodes an Ogg/Theora clip held in memory: libogg frames pages and packets, libtheora
// reads the headers and frames. Not ready (final) when the clip is missing, has no
// Theora stream or incomplete headers, a format other than 4:2:0 in colour space 0-2, or
// frames of more than 1280x720 pixels (logged). A clip whose pass from the start reaches
// its end without a frame ends there (logged): later updates decode nothing.
class TheoraStream {
public:
    explicit TheoraStream(const char* clipName);
    ~TheoraStream();
    TheoraStream(const TheoraStream&) = delete;
    TheoraStream& operator=(const TheoraStream&) = delete;

    int Update(float time, bool frameFlag);
    int GetFrameRGBA(unsigned char* destination);
    bool GetYUVPlanes(unsigned char*& y, unsigned char*& u, unsigned char*& v, int& yStride, int& uStride,
                      int& vStride, int& hdec, int& vdec);
    int GetFrameWidth() const { return static_cast<int>(m_info.frame_width); }
    int GetFrameHeight() const { return static_cast<int>(m_info.frame_height); }

private:
    // 1 when bytes were fed to the sync state, 0 at the end of the clip, -1 on an error.
    int BufferData();
    void QueuePage();
    bool ReadBeginningOfStream();
    bool ReadHeaders();
    bool CreateDecoder();
    // Back to the start of the clip: file, sync and stream state and decoder position.
    void Rewind();
    bool FetchFrame(th_ycbcr_buffer planes);
    // 1 when the chroma planes have half the width (height) of the luma plane.
    int HorizontalShift() const { return (m_info.pixel_fmt & 1) ? 0 : 1; }
    int VerticalShift() const { return (m_info.pixel_fmt & 2) ? 0 : 1; }

    int m_headerCount = 0;
    bool m_hasTheoraStream = false;
    ogg_stream_state m_theoraStream;
    ogg_packet m_packet;
    ogg_page m_page;
    ogg_sync_state m_sync;
    th_info m_info;
    th_comment m_comment;
    th_setup_info* m_setup = nullptr;
    th_dec_ctx* m_decoder = nullptr;
    // before the first frame: any time from 0 on decodes it
    static constexpr float kTimeBeforeFirstFrame = -1;
    float m_currentTime = kTimeBeforeFirstFrame;
    float m_clipDuration = -1;
    float m_lastFrameTime = 0;
    bool m_frameDecoded = false;
    bool m_frameSinceRewind = false;
    bool m_ended = false;
    std::string m_clipName;
    std::unique_ptr<AssetFile> m_clip;
};

}  // namespace PXL
