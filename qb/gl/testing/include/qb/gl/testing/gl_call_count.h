#pragma once

// Counts calls of chosen OpenGL entry points, for tests of what a renderer's frame does. While
// a GLCallCount lives, GLEW's entry points of the counted calls go through counting stand-ins
// that pass every call on; its destructor puts the real ones back. One at a time, on the
// thread whose context is current; create it after the last glewInit (which would replace
// the stand-ins).
#include <GL/glew.h>

namespace qb {
namespace testing {

namespace gl_call_count_detail {

template <auto* Slot>
struct Counted {
    using Entry = std::remove_pointer_t<decltype(Slot)>;
    static inline Entry real = nullptr;
    static inline int calls = 0;
};

template <auto* Slot, typename R, typename... A>
R GLAPIENTRY countingCall(A... args)
{
    ++Counted<Slot>::calls;
    return Counted<Slot>::real(args...);
}

template <auto* Slot, typename R, typename... A>
constexpr auto countingFor(R(GLAPIENTRY*)(A...))
{
    return &countingCall<Slot, R, A...>;
}

template <auto* Slot>
struct Hook {
    static void install()
    {
        Counted<Slot>::calls = 0;
        Counted<Slot>::real = *Slot;
        *Slot = countingFor<Slot>(*Slot);
    }
    static void remove() { *Slot = Counted<Slot>::real; }
    static int calls() { return Counted<Slot>::calls; }
};

template <auto*... Slots>
struct Hooks {
    static void install() { (Hook<Slots>::install(), ...); }
    static void remove() { (Hook<Slots>::remove(), ...); }
    static int calls() { return (0 + ... + Hook<Slots>::calls()); }
};

// Looking up uniforms and attributes by name.
using Lookups = Hooks<&__glewGetUniformLocation, &__glewGetAttribLocation>;
// Creating objects or giving them storage.
using Creations = Hooks<&__glewGenBuffers, &__glewGenVertexArrays, &__glewGenSamplers, &__glewCreateProgram,
                        &__glewCreateShader, &__glewTexStorage2D, &__glewTexStorage3D, &__glewBufferData>;
// Setting sampler units, integer and single float uniforms (values a program keeps).
using ScalarUniforms = Hooks<&__glewUniform1i, &__glewUniform1iv, &__glewUniform1f, &__glewUniform1ui>;
// Reading buffers back through a mapping.
using Maps = Hooks<&__glewMapBufferRange, &__glewMapBuffer>;

}  // namespace gl_call_count_detail

class GLCallCount {
public:
    GLCallCount()
    {
        gl_call_count_detail::Lookups::install();
        gl_call_count_detail::Creations::install();
        gl_call_count_detail::ScalarUniforms::install();
        gl_call_count_detail::Maps::install();
    }
    ~GLCallCount()
    {
        gl_call_count_detail::Maps::remove();
        gl_call_count_detail::ScalarUniforms::remove();
        gl_call_count_detail::Creations::remove();
        gl_call_count_detail::Lookups::remove();
    }
    GLCallCount(const GLCallCount&) = delete;
    GLCallCount& operator=(const GLCallCount&) = delete;

    int lookups() const { return gl_call_count_detail::Lookups::calls(); }
    int creations() const { return gl_call_count_detail::Creations::calls(); }
    int scalarUniforms() const { return gl_call_count_detail::ScalarUniforms::calls(); }
    int maps() const { return gl_call_count_detail::Maps::calls(); }
};

}  // namespace testing
}  // namespace qb
