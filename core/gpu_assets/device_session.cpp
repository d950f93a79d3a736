/*
 * Keeps one record per device: the current session number, its owner thread, a queue of postponed
 * releases and counters, guarded by that record's mutex. A DeviceScope installs a new session with
 * its own thread as owner. The typed release functions empty the caller's value and hand the
 * destruction on to ReleaseOnDevice, which runs, queues or drops it as Route decides. Queued work
 * runs when the owner thread calls RunDeferredReleases or closes its scope. Release functions are
 * called with the mutex free.
 */
#include "core/gpu_assets/device_session.h"

#include <atomic>
#include <cstdlib>
#include <deque>
#include <memory>
#include <mutex>
#include <thread>
#include <utility>

#include "core/platform/window.h"
#include "core/rhi/api.h"

namespace quorin::core {

namespace {

struct QueuedRelease {
    std::uint64_t session = 0;
    ReleaseFunction release;
};

// A session of 0 means none is open, and owner has a meaning only while session is non-zero. The
// queue holds entries of the current session alone, because opening and closing both empty it
// under the mutex.
struct DeviceState {
    std::mutex mutex;
    std::uint64_t session = 0;
    std::thread::id owner;
    std::deque<QueuedRelease> queue;
    DeviceReleaseCounts counts;
};

// Starts at 1 so that 0 stays free to mean "no session". Both devices draw from this counter, so
// their session numbers differ too.
std::atomic<std::uint64_t> nextSession{1};
std::atomic<std::int32_t> initBudget{-1};

// Never destroyed: a release made while the process exits still finds them.
DeviceState& Of(Device device) {
    static DeviceState* const states = new DeviceState[2];
    return states[device == Device::Graphics ? 0 : 1];
}

bool OwnerIsCaller(const DeviceState& state) {
    return state.session != 0 && state.owner == std::this_thread::get_id();
}

// Needs state.mutex held. A session argument of 0 stands for whichever session is current. With
// session 7 open, 7 or 0 gives 0 on the owner thread and 1 elsewhere, while 6 gives 2. With none
// open, 6 still gives 2, but 0 gives 0 and the release runs on the calling thread.
int Route(const DeviceState& state, std::uint64_t session) {
    if (state.session != 0) {
        if (session != 0 && session != state.session) return 2;
        return OwnerIsCaller(state) ? 0 : 1;
    }
    return session != 0 ? 2 : 0;
}

// Route would answer 0 here and run the release, so ReleaseGpu and ReleaseMesh ask this first to
// avoid rhi calls without a context. DeviceSession locks the Graphics mutex, so the caller must
// not hold it.
bool NoContextAtAll(std::uint64_t session) {
    return session == 0 && DeviceSession(Device::Graphics) == 0 && !platform::WindowReady();
}

// Owns the copy of a routed mesh. A queued entry discarded by a session
// change never runs, so the CPU arrays are freed when the owner goes away
// without having destroyed the mesh.
struct MeshRelease {
    Mesh mesh;
    bool destroyed = false;
    explicit MeshRelease(const Mesh& m) : mesh(m) {}
    MeshRelease(const MeshRelease&) = delete;
    MeshRelease& operator=(const MeshRelease&) = delete;
    ~MeshRelease() {
        if (!destroyed) FreeMeshArrays(mesh);
    }
};

}  // namespace

DeviceScope::DeviceScope(Device device) : device_(device) {
    session_ = nextSession.fetch_add(1);
    std::deque<QueuedRelease> discarded;
    {
        DeviceState& state = Of(device_);
        std::lock_guard<std::mutex> lock(state.mutex);
        state.counts.dropped += state.queue.size();
        discarded.swap(state.queue);
        state.session = session_;
        state.owner = std::this_thread::get_id();
    }
    // The discarded functions are destroyed outside the lock: a mesh owner
    // frees its arrays then.
}

DeviceScope::~DeviceScope() {
    if (session_ != 0) Close();
}

// The queue runs first, while the session still exists, because RunDeferredReleases does nothing
// without an owner. Entries arriving between that call and the lock below, or all of them when
// another thread closes the scope, are dropped and counted.
void DeviceScope::Close() {
    if (session_ == 0) return;
    RunDeferredReleases(device_);
    std::deque<QueuedRelease> discarded;
    {
        DeviceState& state = Of(device_);
        std::lock_guard<std::mutex> lock(state.mutex);
        // A newer scope may have replaced this session; its number, owner and remaining entries
        // are then left alone.
        if (state.session == session_) {
            state.counts.dropped += state.queue.size();
            discarded.swap(state.queue);
            state.session = 0;
            state.owner = std::thread::id();
        }
        session_ = 0;
    }
}

std::uint64_t DeviceSession(Device device) {
    DeviceState& state = Of(device);
    std::lock_guard<std::mutex> lock(state.mutex);
    return state.session;
}

std::uint64_t GpuSession() { return DeviceSession(Device::Graphics); }

bool OnDeviceThread(Device device) {
    DeviceState& state = Of(device);
    std::lock_guard<std::mutex> lock(state.mutex);
    return OwnerIsCaller(state);
}

int RouteRelease(Device device, std::uint64_t session) {
    DeviceState& state = Of(device);
    std::lock_guard<std::mutex> lock(state.mutex);
    return Route(state, session);
}

// Routing and queueing share one lock, so the session cannot end between the two and leave an
// entry behind in a closed queue.
int ReleaseOnDevice(Device device, std::uint64_t session, ReleaseFunction release) {
    DeviceState& state = Of(device);
    int route = 0;
    {
        std::lock_guard<std::mutex> lock(state.mutex);
        route = Route(state, session);
        if (route == 0) {
            ++state.counts.immediate;
        } else if (route == 1) {
            state.queue.push_back(QueuedRelease{state.session, std::move(release)});
            ++state.counts.queued;
            return 1;
        } else {
            ++state.counts.dropped;
        }
    }
    // Called after the lock is gone, because the mutex is not recursive and the function may
    // itself release something on this device.
    if (route == 0 && release) release();
    return route;
}

std::uint64_t RunDeferredReleases(Device device) {
    DeviceState& state = Of(device);
    std::deque<QueuedRelease> taken;
    {
        std::lock_guard<std::mutex> lock(state.mutex);
        if (!OwnerIsCaller(state)) return 0;
        // Taking the whole queue at once keeps arrival order and lets other threads go on
        // queueing; what they add waits for the next call.
        taken.swap(state.queue);
    }
    std::uint64_t count = 0;
    for (QueuedRelease& entry : taken) {
        if (entry.release) entry.release();
        ++count;
    }
    {
        std::lock_guard<std::mutex> lock(state.mutex);
        // Added after the run, so entries being run show up in neither pending nor deferred.
        state.counts.deferred += count;
    }
    return count;
}

DeviceReleaseCounts DeviceMetrics(Device device) {
    DeviceState& state = Of(device);
    std::lock_guard<std::mutex> lock(state.mutex);
    DeviceReleaseCounts counts = state.counts;
    // Pending is read from the queue at the moment of the call; the stored counter is not kept up
    // to date.
    counts.pending = state.queue.size();
    return counts;
}

void ReleaseGpu(std::uint64_t session, ReleaseFunction release) {
    if (!release) return;
    if (NoContextAtAll(session)) return;
    ReleaseOnDevice(Device::Graphics, session, std::move(release));
}

void FreeMeshArrays(Mesh& mesh) {
    std::free(mesh.vertices);
    std::free(mesh.texcoords);
    std::free(mesh.texcoords2);
    std::free(mesh.normals);
    std::free(mesh.tangents);
    std::free(mesh.colors);
    std::free(mesh.indices);
    std::free(mesh.animVertices);
    std::free(mesh.animNormals);
    std::free(mesh.boneIds);
    std::free(mesh.boneWeights);
    std::free(mesh.boneMatrices);
    std::free(mesh.vboId);
    mesh = Mesh{};
}

void ReleaseMesh(Mesh& mesh, std::uint64_t session) {
    Mesh copy = mesh;
    mesh = Mesh{};
    // Without a vertex array, buffer ids or a pool there is nothing to destroy on the device, so
    // any thread may free the arrays at once.
    if (copy.vaoId == 0 && copy.vboId == nullptr && copy.pool == 0) {
        FreeMeshArrays(copy);
        return;
    }
    if (NoContextAtAll(session)) {
        FreeMeshArrays(copy);
        return;
    }
    // std::function needs a copyable callable and MeshRelease cannot be copied, so the function
    // shares it. The arrays are then freed once, however many copies of the function exist.
    auto owner = std::make_shared<MeshRelease>(copy);
    ReleaseOnDevice(Device::Graphics, session, [owner]() {
        // Marks the mesh as handed to rhi::DestroyMesh, so the MeshRelease destructor does not
        // free the arrays as well.
        owner->destroyed = true;
        rhi::DestroyMesh(owner->mesh);
    });
    // A dropped route destroyed the function; the owner has freed the arrays.
}

bool OwnsTexture(const Texture& texture) {
    return texture.id != 0 && texture.id != rhi::DefaultTextureId();
}

bool OwnsShader(const Shader& shader) {
    return shader.id != 0 && shader.id != rhi::DefaultProgramId();
}

void ReleaseTexture(Texture& texture, std::uint64_t session) {
    Texture copy = texture;
    texture = Texture{};
    if (!OwnsTexture(copy)) return;
    unsigned id = copy.id;
    ReleaseGpu(session, [id]() { rhi::DestroyTexture(id); });
}

void ReleaseShader(Shader& shader, std::uint64_t session) {
    Shader copy = shader;
    shader = Shader{};
    // Leaves before the free below, so the locs array of the default program is not released.
    if (!OwnsShader(copy)) return;
    std::free(copy.locs);
    unsigned id = copy.id;
    ReleaseGpu(session, [id]() { rhi::DestroyProgram(id); });
}

void ReleaseRenderTexture(RenderTexture& target, std::uint64_t session) {
    RenderTexture copy = target;
    target = RenderTexture{};
    if (copy.id == 0 && copy.texture.id == 0) return;
    ReleaseGpu(session, [copy]() {
        if (copy.texture.id != 0) rhi::DestroyTexture(copy.texture.id);
        if (copy.id != 0) rhi::DestroyFramebuffer(copy.id);
    });
}

void ReleaseFramebuffer(RenderTexture& target, std::uint64_t session) {
    unsigned id = target.id;
    target = RenderTexture{};
    if (id == 0) return;
    ReleaseGpu(session, [id]() { rhi::DestroyFramebuffer(id); });
}

void ReleaseMaterial(Material& material, std::uint64_t session) {
    MaterialMap* maps = material.maps;
    material = Material{};
    if (maps == nullptr) return;
    // Empty maps and maps on the default texture need no test here, since ReleaseTexture skips ids
    // it does not own.
    for (int i = 0; i < kMaterialMaps; ++i) ReleaseTexture(maps[i].texture, session);
    std::free(maps);
}

void ReleaseModel(Model& model, std::uint64_t session) {
    Model copy = model;
    model = Model{};
    if (copy.meshCount > 0 && copy.meshes != nullptr) {
        for (int i = 0; i < copy.meshCount; ++i) ReleaseMesh(copy.meshes[i], session);
    }
    if (copy.materialCount > 0 && copy.materials != nullptr) {
        // The maps name textures and programs the models share; their
        // creators release those.
        for (int i = 0; i < copy.materialCount; ++i) std::free(copy.materials[i].maps);
    }
    std::free(copy.meshes);
    std::free(copy.materials);
    std::free(copy.meshMaterial);
    std::free(copy.bones);
    std::free(copy.bindPose);
}

void InjectInitFailure(int n) { initBudget.store(n); }

// The budget is the number of steps that still succeed. After InjectInitFailure(2) three calls see
// 2, 1 and 0 and return true, true and false; the failing one stores -1, which disarms the hook.
bool InitStep() {
    std::int32_t budget = initBudget.load();
    for (;;) {
        if (budget < 0) return true;
        std::int32_t next = budget == 0 ? -1 : budget - 1;
        // A failed exchange reloads budget, so the loop decides again from the fresh value and two
        // threads cannot both take the same step.
        if (initBudget.compare_exchange_weak(budget, next)) return budget != 0;
    }
}

}  // namespace quorin::core
