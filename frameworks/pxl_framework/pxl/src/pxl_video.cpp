#include "pxl/pxl_video.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>

#include "pxl/pxl_os.h"
#include "pxl_theora_stream.h"

namespace PXL {
namespace {

constexpr int kFeedSize = 4096;
constexpr float kDecodeAhead = 0.5f;  // seconds past the current frame's end that decode
// The largest frame a clip may declare: the flow workload reads 1280x720, and the decoder
// takes several frames of the declared size before it reads one.
constexpr std::uint64_t kMaxFramePixels = 1280 * 720;

// The time wrapped into a clip, as subtracting whole durations while the time exceeds one
// would give, without looping on huge or infinite times. Without a duration it stays.
float wrapIntoClip(float time, float duration)
{
    if (!(duration > 0) || !(time > duration)) return time;
    const float rest = std::fmod(time, duration);
    return rest == 0 ? duration : rest;
}

}  // namespace

void ConvertYUVToRGBA(unsigned char y, unsigned char u, unsigned char v, unsigned char rgba[4])
{
    const int Y = y, U = u, V = v;
    const int r = (1904000 * Y + 2609823 * V - 363703744) / 1635200;
    const int g = (3827562 * Y - 1287801 * U - 2672387 * V + 447306710) / 3287200;
    const int b = (952000 * Y + 1649289 * U - 225932192) / 817600;
    rgba[0] = static_cast<unsigned char>(std::clamp(r, 0, 255));
    rgba[1] = static_cast<unsigned char>(std::clamp(g, 0, 255));
    rgba[2] = static_cast<unsigned char>(std::clamp(b, 0, 255));
    rgba[3] = 255;
}

TheoraStream::TheoraStream(const char* clipName)
{
    th_info_init(&m_info);
    th_comment_init(&m_comment);
    ogg_sync_init(&m_sync);
    m_clipName = clipName ? clipName : "";
    m_clip = std::make_unique<AssetFile>(m_clipName, true);
    if (m_clip->GetLastError() != File::OK) {
        if (g_os) g_os->Log("!!!error: no video found - %s\n", m_clipName.c_str());
        return;
    }
    if (!ReadBeginningOfStream()) return;
    if (m_headerCount > 0 && !ReadHeaders()) return;
    if (m_headerCount == 3) CreateDecoder();
    th_setup_free(m_setup);
    m_setup = nullptr;
}

TheoraStream::~TheoraStream()
{
    if (m_decoder) th_decode_free(m_decoder);
    th_setup_free(m_setup);
    if (m_hasTheoraStream) ogg_stream_clear(&m_theoraStream);
    th_info_clear(&m_info);
    th_comment_clear(&m_comment);
    ogg_sync_clear(&m_sync);
}

int TheoraStream::BufferData()
{
    char* buffer = ogg_sync_buffer(&m_sync, kFeedSize);
    if (!buffer) return -1;
    const size_t got = m_clip->Read(buffer, 1, kFeedSize);
    if (got < 1) return 0;
    if (ogg_sync_wrote(&m_sync, static_cast<long>(got)) != 0) return -1;
    return 1;
}

void TheoraStream::QueuePage()
{
    if (m_hasTheoraStream) ogg_stream_pagein(&m_theoraStream, &m_page);
}

bool TheoraStream::ReadBeginningOfStream()
{
    for (;;) {
        if (BufferData() < 1) return false;
        while (ogg_sync_pageout(&m_sync, &m_page) > 0) {
            if (!ogg_page_bos(&m_page)) {
                QueuePage();
                return true;
            }
            ogg_stream_state test;
            ogg_stream_init(&test, ogg_page_serialno(&m_page));
            ogg_stream_pagein(&test, &m_page);
            const bool gotPacket = ogg_stream_packetout(&test, &m_packet) == 1;
            if (gotPacket && !m_hasTheoraStream && th_decode_headerin(&m_info, &m_comment, &m_setup, &m_packet) >= 0) {
                m_theoraStream = test;  // the stream keeps the test stream's storage
                m_hasTheoraStream = true;
                m_headerCount = 1;
            } else {
                ogg_stream_clear(&test);
            }
        }
    }
}

bool TheoraStream::ReadHeaders()
{
    while (m_headerCount == 1 || m_headerCount == 2) {
        while (m_headerCount < 3 && ogg_stream_packetout(&m_theoraStream, &m_packet) == 1) {
            // 0: a video packet before the last header
            if (th_decode_headerin(&m_info, &m_comment, &m_setup, &m_packet) == 0) return false;
            ++m_headerCount;
        }
        if (m_headerCount == 3) break;
        if (ogg_sync_pageout(&m_sync, &m_page) > 0)
            QueuePage();
        else if (BufferData() < 1)
            return false;
    }
    return true;
}

bool TheoraStream::CreateDecoder()
{
    if (m_info.frame_width > 99999 || m_info.frame_height > 99999) return false;
    if (std::uint64_t{m_info.frame_width} * m_info.frame_height > kMaxFramePixels) {
        if (g_os)
            g_os->Log("!!!error: video frame %ux%u is larger than %llu pixels - %s\n", m_info.frame_width,
                      m_info.frame_height, static_cast<unsigned long long>(kMaxFramePixels), m_clipName.c_str());
        return false;
    }
    // libtheora stores the header's colour-space byte as it came: read it as a number, not
    // as the enum it may not be a value of
    int colourSpace = 0;
    static_assert(sizeof colourSpace == sizeof m_info.colorspace, "an int-sized enum");
    std::memcpy(&colourSpace, &m_info.colorspace, sizeof colourSpace);
    if (colourSpace != TH_CS_UNSPECIFIED && colourSpace != TH_CS_ITU_REC_470M && colourSpace != TH_CS_ITU_REC_470BG)
        return false;
    if (m_info.pixel_fmt != TH_PF_420) return false;
    m_decoder = th_decode_alloc(&m_info, m_setup);
    if (!m_decoder) return false;
    int level = 0;
    th_decode_ctl(m_decoder, TH_DECCTL_SET_PPLEVEL, &level, sizeof level);
    return true;
}

void TheoraStream::Rewind()
{
    // The position before the first frame: frames decoded again keep the end times of the
    // first pass (0 would make them a frame early in streams of version 3.2.1 and later,
    // whose frame numbers start at 1).
    const bool countsFromOne = m_info.version_major > 3 || (m_info.version_major == 3 && (m_info.version_minor > 2 ||
                                                            (m_info.version_minor == 2 && m_info.version_subminor >= 1)));
    ogg_int64_t granule = static_cast<ogg_int64_t>(countsFromOne ? 1 : 0) << m_info.keyframe_granule_shift;
    th_decode_ctl(m_decoder, TH_DECCTL_SET_GRANPOS, &granule, sizeof granule);
    m_currentTime = kTimeBeforeFirstFrame;
    m_frameSinceRewind = false;
    m_clip->Seek(0, SEEK_SET);
    // drop the pages and packets still buffered from the old position
    ogg_sync_reset(&m_sync);
    ogg_stream_reset(&m_theoraStream);
}

int TheoraStream::Update(float time, bool frameFlag)
{
    auto result = [&] { return frameFlag ? 1 : (m_frameDecoded ? 0 : -1); };
    if (!m_decoder || m_ended) return result();
    time = wrapIntoClip(time, m_clipDuration);
    if (time < m_currentTime) Rewind();
    while (time - m_currentTime > kDecodeAhead) {
        while (ogg_stream_packetout(&m_theoraStream, &m_packet) != 1) {
            const int fed = BufferData();
            if (fed < 0) return m_frameDecoded ? 0 : -1;
            if (fed == 0) {
                // a clip that ends before any frame time has no duration to loop by
                if (m_lastFrameTime <= 0) {
                    Rewind();
                    return result();
                }
                // a pass from the start that reached the end without a frame would repeat
                if (!m_frameSinceRewind) {
                    if (g_os) g_os->Log("!!!error: video has no frame after a rewind - %s\n", m_clipName.c_str());
                    m_ended = true;
                    return result();
                }
                m_clipDuration = m_lastFrameTime;
                Rewind();
                time = wrapIntoClip(time, m_clipDuration);
            }
            while (ogg_sync_pageout(&m_sync, &m_page) > 0) QueuePage();
        }
        ogg_int64_t granule = 0;
        const int decoded = th_decode_packetin(m_decoder, &m_packet, &granule);
        if (decoded == 0) {
            m_frameDecoded = m_frameSinceRewind = true;
            frameFlag = true;
        }
        // the header packets met again after a rewind carry no frame time
        if (decoded == 0 || decoded == TH_DUPFRAME)
            m_currentTime = m_lastFrameTime = static_cast<float>(th_granule_time(m_decoder, granule));
    }
    return result();
}

bool TheoraStream::FetchFrame(th_ycbcr_buffer planes)
{
    // before the first frame the decoder's buffer holds no picture
    return m_decoder && m_frameDecoded && th_decode_ycbcr_out(m_decoder, planes) == 0;
}

int TheoraStream::GetFrameRGBA(unsigned char* destination)
{
    th_ycbcr_buffer planes;
    if (!FetchFrame(planes)) return TH_EFAULT;
    const int hdec = HorizontalShift(), vdec = VerticalShift();
    const unsigned char* yRow = planes[0].data;
    const unsigned char* uRow = planes[1].data;
    const unsigned char* vRow = planes[2].data;
    for (int j = 0; j < planes[0].height; ++j) {
        for (int i = 0; i < planes[0].width; ++i)
            ConvertYUVToRGBA(yRow[i], uRow[i >> hdec], vRow[i >> hdec], destination + 4 * i);
        yRow += planes[0].stride;
        if (!vdec || (j & 1)) {
            uRow += planes[1].stride;
            vRow += planes[2].stride;
        }
        destination += static_cast<size_t>(planes[0].width) * 4;
    }
    return 0;
}

bool TheoraStream::GetYUVPlanes(unsigned char*& y, unsigned char*& u, unsigned char*& v, int& yStride, int& uStride,
                                int& vStride, int& hdec, int& vdec)
{
    th_ycbcr_buffer planes;
    if (!FetchFrame(planes)) return false;
    y = planes[0].data;
    u = planes[1].data;
    v = planes[2].data;
    yStride = planes[0].stride;
    uStride = planes[1].stride;
    vStride = planes[2].stride;
    hdec = HorizontalShift();
    vdec = VerticalShift();
    return true;
}

VideoPlayer::VideoPlayer(const char* clipName)
    : m_clipName(clipName ? clipName : ""), m_stream(std::make_unique<TheoraStream>(clipName))
{
    width = m_stream->GetFrameWidth();
    height = m_stream->GetFrameHeight();
}

VideoPlayer::~VideoPlayer() = default;

int VideoPlayer::Update(float time, bool frameFlag)
{
    m_lastResult = m_stream->Update(time, frameFlag);
    return m_lastResult;
}

int VideoPlayer::GetFrameRGBA(unsigned char* destination) { return m_stream->GetFrameRGBA(destination); }

bool VideoPlayer::GetYUVPlanes(unsigned char*& y, unsigned char*& u, unsigned char*& v, int& yStride, int& uStride,
                               int& vStride, int& hdec, int& vdec)
{
    return m_stream->GetYUVPlanes(y, u, v, yStride, uStride, vStride, hdec, vdec);
}

}  // namespace PXL
