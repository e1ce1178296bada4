#pragma once

// A window of the program's own, with an event loop step and a close flag.
class GraphicsWindow {
public:
    virtual ~GraphicsWindow() = default;
    virtual int width() = 0;
    virtual int height() = 0;
    virtual bool shouldClose() = 0;
    virtual void pollEvents() = 0;
    virtual void requestClose() = 0;
};
