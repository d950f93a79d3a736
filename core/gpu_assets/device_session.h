#pragma once
// Device sessions and the routing of GPU releases. GPU objects may only be
// destroyed on the thread that owns their context, and only while that
// context lives, yet they are dropped from anywhere: jobs, destructors,
// panels. Every release goes through here: on the owner thread it runs at
// once, from other threads it waits in the device's queue for
// RunDeferredReleases, and for a session that has ended only CPU memory is
// freed.

#include <cstdint>
#include <functional>

#include "core/rhi/types.h"

namespace quorin::core {

// Devices with their own session and release queue. Every non-zero value
// addresses the second record.
enum class Device : std::int32_t { Graphics = 0, Audio = 1 };

struct DeviceReleaseCounts {
    std::uint64_t immediate = 0;
    std::uint64_t queued = 0;
    std::uint64_t deferred = 0;
    std::uint64_t dropped = 0;
    std::uint64_t pending = 0;
};

using ReleaseFunction = std::function<void()>;

// Opens a session on the device for the calling thread, which becomes its
// owner thread; a session opened earlier is replaced and its queue dropped.
class DeviceScope {
public:
    explicit DeviceScope(Device device);
    ~DeviceScope();
    DeviceScope(const DeviceScope&) = delete;
    DeviceScope& operator=(const DeviceScope&) = delete;

    // Runs what is queued, then ends the session when it is still current.
    void Close();

    Device device() const { return device_; }
    std::uint64_t session() const { return session_; }

private:
    Device device_;
    std::uint64_t session_ = 0;
};

std::uint64_t DeviceSession(Device device);
std::uint64_t GpuSession();
bool OnDeviceThread(Device device);

// Route codes: 0 runs now on the calling thread, 1 queued for the owner
// thread, 2 dropped.
int RouteRelease(Device device, std::uint64_t session);
int ReleaseOnDevice(Device device, std::uint64_t session, ReleaseFunction release);
std::uint64_t RunDeferredReleases(Device device);
DeviceReleaseCounts DeviceMetrics(Device device);

// Device 0; dropped without counting when there is neither a session nor a window.
void ReleaseGpu(std::uint64_t session, ReleaseFunction release);

// Each clears the caller's value first, whatever route the release takes.
void ReleaseMesh(Mesh& mesh, std::uint64_t session);
void ReleaseTexture(Texture& texture, std::uint64_t session);
void ReleaseShader(Shader& shader, std::uint64_t session);
void ReleaseRenderTexture(RenderTexture& target, std::uint64_t session);
void ReleaseFramebuffer(RenderTexture& target, std::uint64_t session);
// Releases the textures of every one of the material's maps, not its program.
void ReleaseMaterial(Material& material, std::uint64_t session);
void ReleaseModel(Model& model, std::uint64_t session);

bool OwnsTexture(const Texture& texture);
bool OwnsShader(const Shader& shader);

// Frees the CPU arrays of a mesh (its buffer id array included).
void FreeMeshArrays(Mesh& mesh);

// Initialisation fault hook: after InjectInitFailure(n) the (n+1)-th
// following InitStep fails once; a negative n disarms.
void InjectInitFailure(int n);
bool InitStep();

}  // namespace quorin::core
