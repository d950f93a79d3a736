// OpenGL timer and occlusion queries.
#include "core/rhi/opengl/backend_gl.h"
#include "core/rhi/opengl/gl_loader.h"

namespace quorin::core::rhi::opengl {

// Guards most GL entry points with null checks, so on a driver lacking them CreateQuery yields 0
// and the readers yield 0 or false. BeginOcclusionQuery and EndOcclusionQuery call straight
// through and need OcclusionQueriesSupported first. A query is created, issued, polled with
// QueryReady, then read.
bool TimersSupported() { return gl::Core().timers; }

bool OcclusionQueriesSupported() {
    const gl::Calls& c = gl::Loaded();
    const gl::CoreTable& t = gl::Core();
    return c.glBeginQuery && c.glEndQuery && c.glDepthFunc && t.glGenQueries && t.glDeleteQueries &&
           t.glGetQueryObjectiv && c.glGetIntegerv;
}

unsigned CreateQuery() {
    GLuint id = 0;
    if (gl::Core().glGenQueries != nullptr) gl::Core().glGenQueries(1, &id);
    return id;
}

void DestroyQuery(unsigned id) {
    if (gl::Core().glDeleteQueries != nullptr) gl::Core().glDeleteQueries(1, &id);
}

void WriteTimestamp(unsigned id) {
    if (gl::Core().glQueryCounter != nullptr) gl::Core().glQueryCounter(id, 0x8E28);
}

// Asks whether any samples passed rather than how many, so QueryValue gives zero or nonzero for
// it.
void BeginOcclusionQuery(unsigned id) { gl::Loaded().glBeginQuery(0x8C2F, id); }
void EndOcclusionQuery() { gl::Loaded().glEndQuery(0x8C2F); }

bool QueryReady(unsigned id) {
    GLint ready = 0;
    if (gl::Core().glGetQueryObjectiv != nullptr) gl::Core().glGetQueryObjectiv(id, 0x8867, &ready);
    return ready != 0;
}

// Reading before QueryReady returns true makes GL wait for the GPU to reach the query.
std::uint64_t QueryTime(unsigned id) {
    GLuint64 value = 0;
    if (gl::Core().glGetQueryObjectui64v != nullptr)
        gl::Core().glGetQueryObjectui64v(id, 0x8866, &value);
    return value;
}

int QueryValue(unsigned id) {
    GLint value = 0;
    if (gl::Core().glGetQueryObjectiv != nullptr) gl::Core().glGetQueryObjectiv(id, 0x8866, &value);
    return value;
}

}  // namespace quorin::core::rhi::opengl
