#pragma once

// The viewport of the tiled full-screen picture: two source-sized tiles side by side
// (orientation 0) or stacked (1, 2), centred in the window at their aspect ratio, black
// bars around. Each value computed in float and truncated toward zero.
struct TiledViewport {
    int x = 0, y = 0, width = 0, height = 0;
};

inline TiledViewport tiledViewport(int srcWidth, int srcHeight, int viewWidth, int viewHeight, int orientation)
{
    float renderWidth = 2.0f * float(srcWidth);
    float renderHeight = float(srcHeight);
    if (orientation == 1 || orientation == 2) {
        const float t = renderWidth;
        renderWidth = renderHeight;
        renderHeight = t;
    }
    const float a = renderWidth / renderHeight;
    const float b = float(viewWidth) / float(viewHeight);
    TiledViewport v;
    if (a <= b) {
        v.x = int((float(viewWidth) - float(viewHeight) * a) / 2.0f);
        v.width = int(float(viewHeight) * a);
        v.height = viewHeight;
    } else {
        v.y = int((float(viewHeight) - float(viewWidth) / a) / 2.0f);
        v.width = viewWidth;
        v.height = int(float(viewWidth) / a);
    }
    return v;
}
