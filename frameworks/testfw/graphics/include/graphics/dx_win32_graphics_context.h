#pragma once

#include <memory>
#include <string>

#include "graphics/graphics_context.h"
#include "graphics/native_window.h"
#include "lx/result.h"

// A Direct3D 11 context on a native window, on the adapter the device text names, presenting
// with or without vsync. Where Direct3D 11 does not exist (every platform but Windows) or the
// device cannot be made, the answer is null and `result` fails with the reason.
std::unique_ptr<GraphicsContext> createDxWin32GraphicsContext(NativeWindowHandle window, const std::string& deviceId,
                                                              bool vsync, lx::Result& result);

#ifdef _WIN32

#include <d3d11_1.h>
#include <d3d11sdklayers.h>
#include <dxgi1_2.h>
#include <wrl/client.h>

// The Direct3D 11 side a test draws through. Accessors hand out the context's own pointers.
class DXGraphicsContext : public GraphicsContext {
public:
    std::int32_t contextType() override { return DIRECT3D11; }
    virtual ID3D11Device1* device() = 0;
    virtual ID3D11DeviceContext1* deviceContext() = 0;
    virtual ID3D11RenderTargetView* renderTargetView() = 0;
    virtual ID3D11DepthStencilView* depthStencilView() = 0;
    virtual D3D11_VIEWPORT* viewport() = 0;
    virtual void resize(std::int32_t width, std::int32_t height) = 0;
    virtual void setFormat(std::int32_t red, std::int32_t green, std::int32_t blue, std::int32_t alpha,
                           std::int32_t depth, std::int32_t stencil, std::int32_t samples) = 0;
};

class DxWin32GraphicsContext : public DXGraphicsContext {
public:
    explicit DxWin32GraphicsContext(HWND hwnd) : m_hwnd(hwnd) {}
    ~DxWin32GraphicsContext() override;
    DxWin32GraphicsContext(const DxWin32GraphicsContext&) = delete;
    DxWin32GraphicsContext& operator=(const DxWin32GraphicsContext&) = delete;

    // Device, swap chain and views; false (with the failed call logged) when any is missing.
    bool initialize(const std::string& deviceId, bool vsync);

    bool isValid() override { return m_device && m_swapChain && m_renderTargetView; }
    bool makeCurrent() override { return true; }
    bool detachThread() override { return true; }
    bool swapBuffers() override;
    std::int32_t majorVersion() override { return m_major; }
    std::int32_t minorVersion() override { return m_minor; }
    bool hasFlag(int flag) override { return flag == DEBUG_LAYER && m_debugLayer; }

    ID3D11Device1* device() override { return m_device.Get(); }
    ID3D11DeviceContext1* deviceContext() override { return m_immediateContext.Get(); }
    ID3D11RenderTargetView* renderTargetView() override { return m_renderTargetView.Get(); }
    ID3D11DepthStencilView* depthStencilView() override { return m_depthStencilView.Get(); }
    D3D11_VIEWPORT* viewport() override { return &m_defaultViewport; }
    void resize(std::int32_t width, std::int32_t height) override;
    void setFormat(std::int32_t red, std::int32_t green, std::int32_t blue, std::int32_t alpha, std::int32_t depth,
                   std::int32_t stencil, std::int32_t samples) override;
    virtual bool setBackBuffer(ID3D11Texture2D* texture);

private:
    Microsoft::WRL::ComPtr<IDXGIAdapter1> selectAdapter(IDXGIFactory2* factory, const std::string& deviceId);
    bool createSwapChain(HWND window);

    HWND m_hwnd;
    bool m_vsync = false;
    Microsoft::WRL::ComPtr<IDXGISwapChain1> m_swapChain;
    Microsoft::WRL::ComPtr<ID3D11Device1> m_device;
    Microsoft::WRL::ComPtr<ID3D11DeviceContext1> m_immediateContext;
    Microsoft::WRL::ComPtr<ID3D11RenderTargetView> m_renderTargetView;
    Microsoft::WRL::ComPtr<ID3D11DepthStencilView> m_depthStencilView;
    D3D11_VIEWPORT m_viewport = {};
    D3D11_VIEWPORT m_defaultViewport = {};
    D3D_DRIVER_TYPE m_driverType = D3D_DRIVER_TYPE_UNKNOWN;
    bool m_debugLayer = false;
    std::int32_t m_major = 0;
    std::int32_t m_minor = 0;
    GraphicsFormat m_format;
    Microsoft::WRL::ComPtr<ID3D11Debug> m_debug;
    Microsoft::WRL::ComPtr<ID3D11InfoQueue> m_infoQueue;
};

#endif  // _WIN32
