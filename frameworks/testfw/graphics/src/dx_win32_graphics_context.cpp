/*
 * Creates a Direct3D 11 device and a swap chain for a window, and presents and resizes its
 * buffers; on platforms other than Windows the factory function just reports failure. Creation
 * runs from adapter choice through device and swap chain to the views of the back buffer, and
 * stops at the first step that fails. Presenting and resizing then work on the same swap chain,
 * views and viewport. The views refer to the swap chain's buffer, so they have to be released
 * before the buffers can be resized.
 */
#include "graphics/dx_win32_graphics_context.h"

#ifndef _WIN32

// Same signature as the Windows version, so callers need no platform switch; they get null and a
// failed result.
std::unique_ptr<GraphicsContext> createDxWin32GraphicsContext(NativeWindowHandle, const std::string&, bool,
                                                              lx::Result& result)
{
    result.fail("Direct3D 11 is not available on this platform");
    return nullptr;
}

#else

#include <cassert>
#include <cstdio>
#include <iterator>
#include <optional>

#include "graphics/dx_formats.h"
#include "lx/log.h"

using Microsoft::WRL::ComPtr;

namespace {

// Passes the outcome of a call through and logs a failure with its name and code, so callers can
// return at once. E_INVALIDARG, for example, is logged as 0x80070057.
bool succeeded(HRESULT hr, const char* call)
{
    if (SUCCEEDED(hr)) return true;
    char code[16];
    std::snprintf(code, sizeof code, "0x%08lX", static_cast<unsigned long>(hr));
    lx::log::logf(lx::log::kError, "%s failed: %s", call, code);
    return false;
}

}  // namespace

// The caller owns the returned context. If initialize fails half way, the unique_ptr destroys the
// partly built object, which is why the destructor has to cope with members that were not set yet.
std::unique_ptr<GraphicsContext> createDxWin32GraphicsContext(NativeWindowHandle window, const std::string& deviceId,
                                                              bool vsync, lx::Result& result)
{
    auto context = std::make_unique<DxWin32GraphicsContext>(reinterpret_cast<HWND>(window));
    if (!context->initialize(deviceId, vsync)) {
        result.fail("Direct3D 11 device or swap chain could not be created");
        return nullptr;
    }
    result.setOk();
    return context;
}

DxWin32GraphicsContext::~DxWin32GraphicsContext()
{
    // Unbind first: the immediate context holds its own references to bound views, which would
    // keep them and the back buffer alive after the Reset calls.
    if (m_immediateContext) m_immediateContext->OMSetRenderTargets(0, nullptr, nullptr);
    m_renderTargetView.Reset();
    m_depthStencilView.Reset();
    m_swapChain.Reset();
#ifndef NDEBUG
    // Reported after the views and swap chain are gone, so that they do not show up as live. The
    // device and immediate context are still held here and can appear in the list.
    if (m_debug) m_debug->ReportLiveDeviceObjects(static_cast<D3D11_RLDO_FLAGS>(D3D11_RLDO_SUMMARY | D3D11_RLDO_DETAIL));
#endif
    m_infoQueue.Reset();
    m_debug.Reset();
}

bool DxWin32GraphicsContext::initialize(const std::string& deviceId, bool vsync)
{
    m_vsync = vsync;
    // Debug builds stop here on a null window; with NDEBUG the next line turns it into an ordinary
    // failure.
    assert(m_hwnd);
    if (!m_hwnd) return false;
    // D3D11CreateDevice requires the UNKNOWN driver type when it is given an explicit adapter, and
    // rejects HARDWARE in that case.
    m_driverType = D3D_DRIVER_TYPE_UNKNOWN;
    m_defaultViewport = {};

    UINT flags = D3D11_CREATE_DEVICE_BGRA_SUPPORT;
#ifndef NDEBUG
    m_debugLayer = true;
    // Device creation fails with this flag if the Direct3D debug layer is not installed on the
    // machine.
    flags |= D3D11_CREATE_DEVICE_DEBUG;
#endif

    ComPtr<IDXGIFactory2> factory;
    if (!succeeded(CreateDXGIFactory1(__uuidof(IDXGIFactory2), &factory), "CreateDXGIFactory1")) return false;
    ComPtr<IDXGIAdapter1> adapter = selectAdapter(factory.Get(), deviceId);
    // Without an adapter the driver type must name a kind of driver, so Direct3D picks the default
    // hardware adapter. A device id that matches nothing therefore still leads to a device.
    if (!adapter) m_driverType = D3D_DRIVER_TYPE_HARDWARE;

    D3D_FEATURE_LEVEL levels[std::size(dx::kFeatureLevels)];
    for (std::size_t i = 0; i < std::size(levels); ++i) levels[i] = static_cast<D3D_FEATURE_LEVEL>(dx::kFeatureLevels[i]);
    ComPtr<ID3D11Device> device;
    ComPtr<ID3D11DeviceContext> immediate;
    // Receives the level the driver granted from the list; 0xB000, for example, is then stored as
    // version 11.0.
    D3D_FEATURE_LEVEL reached = {};
    if (!succeeded(D3D11CreateDevice(adapter.Get(), m_driverType, nullptr, flags, levels,
                                     static_cast<UINT>(std::size(levels)), D3D11_SDK_VERSION, &device, &reached,
                                     &immediate),
                   "D3D11CreateDevice"))
        return false;
    const auto version = dx::featureLevelVersion(reached);
    m_major = version.first;
    m_minor = version.second;
    device.As(&m_device);
    immediate.As(&m_immediateContext);
    // As() leaves its target null when the interface is not supported, so this check covers both
    // queries above.
    if (!m_device || !m_immediateContext) return false;

#ifndef NDEBUG
    // The info queue is available only on a device with the debug layer. Corruption and error
    // messages break into the debugger, and one message id about changed private data is kept out
    // of storage.
    if (SUCCEEDED(m_device.As(&m_debug)) && SUCCEEDED(m_debug.As(&m_infoQueue))) {
        m_infoQueue->SetBreakOnSeverity(D3D11_MESSAGE_SEVERITY_CORRUPTION, TRUE);
        m_infoQueue->SetBreakOnSeverity(D3D11_MESSAGE_SEVERITY_ERROR, TRUE);
        D3D11_MESSAGE_ID denied[] = {D3D11_MESSAGE_ID_SETPRIVATEDATA_CHANGINGPARAMS};
        D3D11_INFO_QUEUE_FILTER filter = {};
        filter.DenyList.NumIDs = 1;
        filter.DenyList.pIDList = denied;
        m_infoQueue->AddStorageFilterEntries(&filter);
    }
#endif

    // The swap chain needs the device, and the views need the swap chain's buffer 0, so this order
    // is fixed.
    if (!createSwapChain(m_hwnd)) return false;
    ComPtr<ID3D11Texture2D> backBuffer;
    if (!succeeded(m_swapChain->GetBuffer(0, __uuidof(ID3D11Texture2D), &backBuffer), "GetBuffer")) return false;
    return setBackBuffer(backBuffer.Get());
}

// Compares the LUID text of each adapter with the identifier taken from the device id. Null means
// either that the id carries no identifier or that no adapter matched; initialize treats both
// alike.
ComPtr<IDXGIAdapter1> DxWin32GraphicsContext::selectAdapter(IDXGIFactory2* factory, const std::string& deviceId)
{
    const std::optional<std::string> wanted = dx::adapterIdentifier(deviceId);
    if (!wanted) return nullptr;
    ComPtr<IDXGIAdapter1> adapter;
    // EnumAdapters1 fails once the index passes the last adapter, which ends the loop.
    for (UINT i = 0; SUCCEEDED(factory->EnumAdapters1(i, &adapter)); ++i) {
        DXGI_ADAPTER_DESC1 desc;
        if (succeeded(adapter->GetDesc1(&desc), "GetDesc1") &&
            dx::luidText(desc.AdapterLuid.LowPart, desc.AdapterLuid.HighPart) == *wanted)
            return adapter;
        adapter.Reset();
    }
    return nullptr;
}

bool DxWin32GraphicsContext::createSwapChain(HWND window)
{
    // The factory must be the one the device's adapter came from, so it is reached by going from
    // the device to its adapter and on to that adapter's parent.
    ComPtr<IDXGIDevice1> dxgiDevice;
    if (!succeeded(m_device.As(&dxgiDevice), "QueryInterface(IDXGIDevice1)")) return false;
    ComPtr<IDXGIAdapter> adapter;
    if (!succeeded(dxgiDevice->GetAdapter(&adapter), "GetAdapter")) return false;

    // Width and height stay 0, which makes DXGI take the size from the window.
    DXGI_SWAP_CHAIN_DESC1 desc = {};
    desc.Format = static_cast<DXGI_FORMAT>(dx::swapChainFormat(m_format));
    desc.SampleDesc.Count = 1;
    desc.BufferUsage = DXGI_USAGE_RENDER_TARGET_OUTPUT;
    // Flip-model swap chains need at least two buffers and a sample count of 1. ResizeBuffers in
    // resize passes the same count.
    desc.BufferCount = 2;
    desc.Scaling = DXGI_SCALING_STRETCH;
    desc.SwapEffect = m_vsync ? DXGI_SWAP_EFFECT_FLIP_SEQUENTIAL : DXGI_SWAP_EFFECT_SEQUENTIAL;
    desc.AlphaMode = DXGI_ALPHA_MODE_UNSPECIFIED;

    ComPtr<IDXGIFactory2> factory;
    if (!succeeded(adapter->GetParent(__uuidof(IDXGIFactory2), &factory), "GetParent")) return false;
    if (!succeeded(factory->CreateSwapChainForHwnd(m_device.Get(), window, &desc, nullptr, nullptr, &m_swapChain),
                   "CreateSwapChainForHwnd"))
        return false;
    // At most one frame may be queued, which keeps the delay between rendering and display short.
    return succeeded(dxgiDevice->SetMaximumFrameLatency(1), "SetMaximumFrameLatency");
}

// Builds the views and viewport from the texture's real size. It binds nothing to the pipeline;
// swapBuffers and resize do that.
bool DxWin32GraphicsContext::setBackBuffer(ID3D11Texture2D* texture)
{
    const DXGI_FORMAT depthFormat = static_cast<DXGI_FORMAT>(dx::depthBufferFormat(m_format));
    m_defaultViewport = {};
    D3D11_TEXTURE2D_DESC textureDesc;
    texture->GetDesc(&textureDesc);

    D3D11_RENDER_TARGET_VIEW_DESC rtvDesc = {};
    // UNKNOWN makes the view take over the texture's own format.
    rtvDesc.Format = DXGI_FORMAT_UNKNOWN;
    rtvDesc.ViewDimension = D3D11_RTV_DIMENSION_TEXTURE2D;
    m_renderTargetView.Reset();
    if (!succeeded(m_device->CreateRenderTargetView(texture, &rtvDesc, &m_renderTargetView), "CreateRenderTargetView"))
        return false;

    if (dx::hasDepthBuffer(m_format)) {
        D3D11_TEXTURE2D_DESC depthDesc = {};
        depthDesc.Width = textureDesc.Width;
        depthDesc.Height = textureDesc.Height;
        depthDesc.MipLevels = 1;
        depthDesc.ArraySize = 1;
        depthDesc.Format = depthFormat;
        depthDesc.SampleDesc.Count = 1;
        depthDesc.Usage = D3D11_USAGE_DEFAULT;
        depthDesc.BindFlags = D3D11_BIND_DEPTH_STENCIL;
        // The local pointer may go out of scope because the depth view holds its own reference to
        // the texture.
        ComPtr<ID3D11Texture2D> depth;
        if (!succeeded(m_device->CreateTexture2D(&depthDesc, nullptr, &depth), "CreateTexture2D")) return false;
        D3D11_DEPTH_STENCIL_VIEW_DESC dsvDesc = {};
        dsvDesc.Format = DXGI_FORMAT_UNKNOWN;
        dsvDesc.ViewDimension = D3D11_DSV_DIMENSION_TEXTURE2D;
        m_depthStencilView.Reset();
        if (!succeeded(m_device->CreateDepthStencilView(depth.Get(), &dsvDesc, &m_depthStencilView),
                       "CreateDepthStencilView"))
            return false;
    }

    m_defaultViewport.Width = static_cast<float>(textureDesc.Width);
    m_defaultViewport.Height = static_cast<float>(textureDesc.Height);
    m_defaultViewport.MinDepth = 0.0f;
    m_defaultViewport.MaxDepth = 1.0f;
    m_viewport = m_defaultViewport;
    return true;
}

// Presents, then binds the views and viewport again, because flip-model presentation unbinds the
// back buffer. The binding is done even if presenting failed, and only the outcome of Present1 is
// returned.
bool DxWin32GraphicsContext::swapBuffers()
{
    if (!isValid()) return false;
    DXGI_PRESENT_PARAMETERS parameters = {};
    // Sync interval 1 waits for the next vertical blank, 0 presents without waiting.
    const bool presented = succeeded(m_swapChain->Present1(m_vsync ? 1 : 0, 0, &parameters), "Present1");
    ID3D11RenderTargetView* views[] = {m_renderTargetView.Get()};
    m_immediateContext->OMSetRenderTargets(1, views, m_depthStencilView.Get());
    m_immediateContext->RSSetViewports(1, &m_viewport);
    return presented;
}

void DxWin32GraphicsContext::resize(std::int32_t width, std::int32_t height)
{
    if (width < 1 || height < 1 || !isValid()) return;
    // ResizeBuffers fails while references to the old back buffer remain, so the views are unbound
    // and released first.
    m_immediateContext->OMSetRenderTargets(0, nullptr, nullptr);
    m_renderTargetView.Reset();
    m_depthStencilView.Reset();
    if (!succeeded(m_swapChain->ResizeBuffers(2, width, height, DXGI_FORMAT_UNKNOWN, 0), "ResizeBuffers")) return;

    ComPtr<ID3D11Texture2D> backBuffer;
    m_swapChain->GetBuffer(0, __uuidof(ID3D11Texture2D), &backBuffer);
    m_device->CreateRenderTargetView(backBuffer.Get(), nullptr, &m_renderTargetView);

    D3D11_TEXTURE2D_DESC depthDesc = {};
    depthDesc.Width = width;
    depthDesc.Height = height;
    depthDesc.MipLevels = 1;
    depthDesc.ArraySize = 1;
    depthDesc.Format = DXGI_FORMAT_D24_UNORM_S8_UINT;
    depthDesc.SampleDesc.Count = 1;
    depthDesc.Usage = D3D11_USAGE_DEFAULT;
    depthDesc.BindFlags = D3D11_BIND_DEPTH_STENCIL;
    ComPtr<ID3D11Texture2D> depth;
    m_device->CreateTexture2D(&depthDesc, nullptr, &depth);
    m_device->CreateDepthStencilView(depth.Get(), nullptr, &m_depthStencilView);

    ID3D11RenderTargetView* views[] = {m_renderTargetView.Get()};
    m_immediateContext->OMSetRenderTargets(1, views, m_depthStencilView.Get());
    D3D11_VIEWPORT viewport = {0.0f, 0.0f, static_cast<float>(width), static_cast<float>(height), 0.0f, 1.0f};
    m_immediateContext->RSSetViewports(1, &viewport);
    m_defaultViewport = viewport;
    m_viewport = viewport;
}

// Only stores the request. createSwapChain and setBackBuffer read it, so a swap chain that already
// exists keeps its format, also through resize.
void DxWin32GraphicsContext::setFormat(std::int32_t red, std::int32_t green, std::int32_t blue, std::int32_t alpha,
                                       std::int32_t depth, std::int32_t stencil, std::int32_t samples)
{
    m_format = GraphicsFormat(red, green, blue, alpha, depth, stencil, samples, false);
}

#endif  // _WIN32
