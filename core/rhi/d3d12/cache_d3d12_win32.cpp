// The Direct3D 12 disk caches on the device: bytecode blobs from and into
// "shaders.bin", and pipelines through an ID3D12PipelineLibrary saved per
// adapter. Any failure only turns a cache off; shaders are then compiled and
// pipelines made directly.

#include <d3dcompiler.h>
#include <dxgi1_6.h>
#include <windows.h>

#include <cstdlib>
#include <cstring>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "core/foundation/durable_write.h"
#include "core/foundation/sha256.h"
#include "core/platform/log.h"
#include "core/rhi/d3d12/cache_d3d12.h"
#include "core/rhi/d3d12/cache_format.h"
#include "core/rhi/d3d12/context_d3d12.h"

namespace quorin::core::rhi::d3d12 {

using platform::LogLevel;
using platform::LogMessage;

namespace {

using CreateBlobFn = HRESULT(WINAPI*)(SIZE_T, ID3DBlob**);

// The pipeline library interface, which the mingw-w64 headers this tree
// builds with do not declare: its methods in the order of its table.
struct PipelineLibrary : public ID3D12DeviceChild {
    // Calls go through the table by position, so the order and signatures of these methods must
    // not change. Direct3D answers E_INVALIDARG when the name is already stored.
    virtual HRESULT STDMETHODCALLTYPE StorePipeline(LPCWSTR name,
                                                    ID3D12PipelineState* pipeline) = 0;
    // Fails when the name is unknown or the description does not match the stored pipeline, so a
    // name alone cannot bring back the wrong one.
    virtual HRESULT STDMETHODCALLTYPE
    LoadGraphicsPipeline(LPCWSTR name, const D3D12_GRAPHICS_PIPELINE_STATE_DESC* description,
                         REFIID id, void** pipeline) = 0;
    // Holds its place in the table: without it the two methods below would call the wrong entries.
    virtual HRESULT STDMETHODCALLTYPE
    LoadComputePipeline(LPCWSTR name, const D3D12_COMPUTE_PIPELINE_STATE_DESC* description,
                        REFIID id, void** pipeline) = 0;
    // Gives the buffer size that Serialize needs; storing a pipeline between the two calls can
    // make it stale.
    virtual SIZE_T STDMETHODCALLTYPE GetSerializedSize() = 0;
    virtual HRESULT STDMETHODCALLTYPE Serialize(void* data, SIZE_T size) = 0;
};
// Passed explicitly because the struct above carries no uuid for IID_PPV_ARGS to find.
constexpr GUID kPipelineLibraryId = {
    0xc64226a8, 0x9201, 0x46af, {0xb4, 0xcc, 0x53, 0xfb, 0x9f, 0xf7, 0x41, 0x4f}};

// Null bytes with size 0 make an empty library. Given bytes are not copied by Direct3D, so they
// must outlive the library. On failure *out is null.
HRESULT NewLibrary(ID3D12Device1* device, const void* bytes, SIZE_T size, PipelineLibrary** out) {
    *out = nullptr;
    const HRESULT hr = device->CreatePipelineLibrary(bytes, size, kPipelineLibraryId,
                                                     reinterpret_cast<void**>(out));
    if (FAILED(hr)) *out = nullptr;
    return hr;
}

// Asks for the size first, then reads. The first call counts the terminator and the second does
// not: a value of 7 characters gives size 8 and got 7, hence the resize. If the value grew between
// the calls, got is not below size and the result is empty, as for an unset variable.
std::filesystem::path WideVariable(const wchar_t* name) {
    const DWORD size = ::GetEnvironmentVariableW(name, nullptr, 0);
    if (size == 0) return {};
    std::wstring value(size, L'\0');
    const DWORD got = ::GetEnvironmentVariableW(name, value.data(), size);
    if (got == 0 || got >= size) return {};
    value.resize(got);
    return std::filesystem::path(value);
}

// Decided once per process.
const std::filesystem::path& CacheDirectory() {
    static const std::filesystem::path folder = [] {
        CacheEnvironment e;
        // Presence is kept apart from the value, so CacheFolder can tell an unset switch from an
        // empty one.
        if (const char* value = std::getenv("QUORIN_D3D12_CACHE")) {
            e.switchPresent = true;
            e.switchValue = value;
        }
        e.localAppData = WideVariable(L"LOCALAPPDATA");
        wchar_t temp[MAX_PATH + 1] = {};
        const DWORD length = ::GetTempPathW(MAX_PATH + 1, temp);
        // When the buffer is too small the call returns the length it needs, so a length above
        // MAX_PATH means that temp holds no path.
        if (length > 0 && length <= MAX_PATH) e.tempFolder = std::filesystem::path(temp);
        wchar_t user[257] = {};
        DWORD userLength = 257;
        // On success the length includes the terminator, so 1 would be an empty name.
        if (::GetUserNameW(user, &userLength) && userLength > 1)
            e.userName = std::filesystem::path(user).string();
        return CacheFolder(e);
    }();
    return folder;
}

// An empty path stands for a disabled cache and must not become a bare "shaders.bin" in the
// working directory.
std::filesystem::path ShaderFile() {
    const std::filesystem::path& folder = CacheDirectory();
    return folder.empty() ? std::filesystem::path{} : folder / "shaders.bin";
}

// Built on first use and kept for the life of the process; CloseDiskCache closes it but does not
// destroy it.
ShaderCache& Shaders() {
    static ShaderCache cache(ShaderFile());
    return cache;
}

// Looks the function up at run time, once. The module is never freed, so the pointer stays valid.
// Null means that cached bytecode cannot be handed out and LoadCachedShader reports a miss.
CreateBlobFn BlobMaker() {
    static const CreateBlobFn make = [] {
        HMODULE module = ::LoadLibraryA("d3dcompiler_47.dll");
        if (module == nullptr) return CreateBlobFn{nullptr};
        return reinterpret_cast<CreateBlobFn>(
            reinterpret_cast<void*>(::GetProcAddress(module, "D3DCreateBlob")));
    }();
    return make;
}

// The state of the open pipeline library. Assigning a fresh value resets it but releases no COM
// reference, so CloseDiskCache releases library and the remembered pipelines first.
struct PipelineCache {
    PipelineLibrary* library = nullptr;
    std::vector<std::uint8_t> bytes;  // the library reads from these while it lives
    std::filesystem::path path;
    AdapterIdentity adapter;
    // Pipelines used in this run by name, one reference held for each. CloseDiskCache can rebuild
    // a smaller library from them.
    std::map<std::wstring, ID3D12PipelineState*> remembered;
    // Tracks whether there is something unsaved and decides when to write or compact the file.
    PipelineCadence cadence;
    std::uint32_t loaded = 0;
    std::uint32_t created = 0;
};

PipelineCache pipelineCache;

// Takes a reference of its own beside the caller's. A name already present is skipped before
// AddRef, so the single Release at closing balances it.
void Remember(const std::wstring& name, ID3D12PipelineState* pipeline) {
    if (pipeline == nullptr || pipelineCache.remembered.count(name) != 0) return;
    pipeline->AddRef();
    pipelineCache.remembered.emplace(name, pipeline);
}

// Serializes the library, wraps it with the adapter's identity and writes the file. It leaves
// cadence.dirty alone: callers clear it after true, so a failed write can be tried again later.
bool WriteLibrary(PipelineLibrary* library) {
    const SIZE_T n = library->GetSerializedSize();
    if (n == 0) return false;
    std::vector<std::uint8_t> serialized(n);
    if (FAILED(library->Serialize(serialized.data(), n))) return false;
    const std::vector<std::uint8_t> file = BuildPipelineFile(pipelineCache.adapter, serialized);
    const WriteResult result =
        WriteFileDurably(pipelineCache.path,
                         std::string_view(reinterpret_cast<const char*>(file.data()), file.size()),
                         FileEncoding::Binary);
    if (result.code != 0) {
        LogMessage(LogLevel::Warning, "DIRECTX 12: o cache de pipelines nao foi gravado: %s",
                   result.message.c_str());
        return false;
    }
    return true;
}

// The bytes that name a pipeline: everything of its description but the root
// signature and the cached blob.
class NameBytes {
public:
    void U8(std::uint8_t v) { out_.push_back(static_cast<char>(v)); }
    void U32(std::uint32_t v) {
        // Lowest byte first, whatever the machine's order: 0x01020304 becomes 04 03 02 01.
        for (int i = 0; i < 4; ++i) U8(static_cast<std::uint8_t>(v >> (8 * i)));
    }
    void U64(std::uint64_t v) {
        for (int i = 0; i < 8; ++i) U8(static_cast<std::uint8_t>(v >> (8 * i)));
    }
    // Takes the exact bits, so 0.0 and -0.0 give different names even though they compare equal.
    void F32(float v) {
        std::uint32_t bits = 0;
        std::memcpy(&bits, &v, 4);
        U32(bits);
    }
    void Bytes(const void* data, std::size_t n) {
        if (data != nullptr && n != 0) out_.append(static_cast<const char*>(data), n);
    }
    // The length goes first so that neighbouring fields cannot run together: without it "ab" then
    // "c" would give the same bytes as "a" then "bc". A null pointer counts as length 0 whatever
    // BytecodeLength says.
    void Code(const D3D12_SHADER_BYTECODE& code) {
        const std::uint64_t n = code.pShaderBytecode == nullptr ? 0 : code.BytecodeLength;
        U64(n);
        Bytes(code.pShaderBytecode, static_cast<std::size_t>(n));
    }
    void Text(const char* text) {
        const std::size_t n = text == nullptr ? 0 : std::strlen(text);
        U64(n);
        Bytes(text, n);
    }
    const std::string& Result() const { return out_; }

private:
    std::string out_;
};

// Builds the name as the SHA-256 of the description in hexadecimal, 64 characters. Fields are
// added one by one because the raw struct holds pointers and padding that differ between runs.
// Adding, dropping or reordering a field renames the pipelines, and those in existing files are
// then no longer found.
std::wstring PipelineName(const D3D12_GRAPHICS_PIPELINE_STATE_DESC& d) {
    NameBytes b;
    b.U32(1);
    b.Code(d.VS);
    b.Code(d.PS);
    b.Code(d.DS);
    b.Code(d.HS);
    b.Code(d.GS);
    const D3D12_STREAM_OUTPUT_DESC& so = d.StreamOutput;
    // The count is written even when the array pointer is null, which keeps the following fields
    // from being mistaken for entries.
    b.U32(so.NumEntries);
    if (so.pSODeclaration != nullptr) {
        for (UINT i = 0; i < so.NumEntries; ++i) {
            const D3D12_SO_DECLARATION_ENTRY& e = so.pSODeclaration[i];
            b.U32(e.Stream);
            b.Text(e.SemanticName);
            b.U32(e.SemanticIndex);
            b.U8(e.StartComponent);
            b.U8(e.ComponentCount);
            b.U8(e.OutputSlot);
        }
    }
    b.U32(so.NumStrides);
    if (so.pBufferStrides != nullptr) {
        for (UINT i = 0; i < so.NumStrides; ++i) b.U32(so.pBufferStrides[i]);
    }
    b.U32(so.RasterizedStream);
    b.U32(static_cast<std::uint32_t>(d.BlendState.AlphaToCoverageEnable));
    b.U32(static_cast<std::uint32_t>(d.BlendState.IndependentBlendEnable));
    // All eight targets go in, used or not, so leftover values in idle entries give the same
    // pipeline another name. Callers should fill them consistently.
    for (const D3D12_RENDER_TARGET_BLEND_DESC& t : d.BlendState.RenderTarget) {
        b.U32(static_cast<std::uint32_t>(t.BlendEnable));
        b.U32(static_cast<std::uint32_t>(t.LogicOpEnable));
        b.U32(static_cast<std::uint32_t>(t.SrcBlend));
        b.U32(static_cast<std::uint32_t>(t.DestBlend));
        b.U32(static_cast<std::uint32_t>(t.BlendOp));
        b.U32(static_cast<std::uint32_t>(t.SrcBlendAlpha));
        b.U32(static_cast<std::uint32_t>(t.DestBlendAlpha));
        b.U32(static_cast<std::uint32_t>(t.BlendOpAlpha));
        b.U32(static_cast<std::uint32_t>(t.LogicOp));
        b.U8(t.RenderTargetWriteMask);
    }
    b.U32(d.SampleMask);
    const D3D12_RASTERIZER_DESC& r = d.RasterizerState;
    b.U32(static_cast<std::uint32_t>(r.FillMode));
    b.U32(static_cast<std::uint32_t>(r.CullMode));
    b.U32(static_cast<std::uint32_t>(r.FrontCounterClockwise));
    b.U32(static_cast<std::uint32_t>(r.DepthBias));
    b.F32(r.DepthBiasClamp);
    b.F32(r.SlopeScaledDepthBias);
    b.U32(static_cast<std::uint32_t>(r.DepthClipEnable));
    b.U32(static_cast<std::uint32_t>(r.MultisampleEnable));
    b.U32(static_cast<std::uint32_t>(r.AntialiasedLineEnable));
    b.U32(r.ForcedSampleCount);
    b.U32(static_cast<std::uint32_t>(r.ConservativeRaster));
    const D3D12_DEPTH_STENCIL_DESC& z = d.DepthStencilState;
    b.U32(static_cast<std::uint32_t>(z.DepthEnable));
    b.U32(static_cast<std::uint32_t>(z.DepthWriteMask));
    b.U32(static_cast<std::uint32_t>(z.DepthFunc));
    b.U32(static_cast<std::uint32_t>(z.StencilEnable));
    b.U8(z.StencilReadMask);
    b.U8(z.StencilWriteMask);
    for (const D3D12_DEPTH_STENCILOP_DESC* face : {&z.FrontFace, &z.BackFace}) {
        b.U32(static_cast<std::uint32_t>(face->StencilFailOp));
        b.U32(static_cast<std::uint32_t>(face->StencilDepthFailOp));
        b.U32(static_cast<std::uint32_t>(face->StencilPassOp));
        b.U32(static_cast<std::uint32_t>(face->StencilFunc));
    }
    b.U32(d.InputLayout.NumElements);
    if (d.InputLayout.pInputElementDescs != nullptr) {
        for (UINT i = 0; i < d.InputLayout.NumElements; ++i) {
            const D3D12_INPUT_ELEMENT_DESC& e = d.InputLayout.pInputElementDescs[i];
            b.Text(e.SemanticName);
            b.U32(e.SemanticIndex);
            b.U32(static_cast<std::uint32_t>(e.Format));
            b.U32(e.InputSlot);
            // The offset is taken as given: an explicit offset and the append-aligned constant
            // give different names even where they mean the same layout.
            b.U32(e.AlignedByteOffset);
            b.U32(static_cast<std::uint32_t>(e.InputSlotClass));
            b.U32(e.InstanceDataStepRate);
        }
    }
    b.U32(static_cast<std::uint32_t>(d.IBStripCutValue));
    b.U32(static_cast<std::uint32_t>(d.PrimitiveTopologyType));
    b.U32(d.NumRenderTargets);
    for (DXGI_FORMAT f : d.RTVFormats) b.U32(static_cast<std::uint32_t>(f));
    b.U32(static_cast<std::uint32_t>(d.DSVFormat));
    b.U32(d.SampleDesc.Count);
    b.U32(d.SampleDesc.Quality);
    b.U32(d.NodeMask);
    b.U32(static_cast<std::uint32_t>(d.Flags));
    const std::string& bytes = b.Result();
    const std::string hex = ToHex(HashSha256(bytes.data(), bytes.size()));
    // Widening character by character is enough because hexadecimal digits are ASCII.
    return std::wstring(hex.begin(), hex.end());
}

// Returns a new reference that the caller must release, or null when there is no device or it
// lacks this interface.
ID3D12Device1* Device1() {
    Context& c = Ctx();
    ID3D12Device1* device1 = nullptr;
    if (c.device == nullptr || FAILED(c.device->QueryInterface(IID_PPV_ARGS(&device1))))
        return nullptr;
    return device1;
}

}  // namespace

bool LoadCachedShader(std::string_view source, std::string_view entryPoint, std::string_view target,
                      std::uint32_t flags, ID3DBlob** out) {
    if (out == nullptr) return false;
    *out = nullptr;
    std::vector<std::uint8_t> bytecode;
    // Any failure from here on reads as a miss to the caller, which then compiles the source; *out
    // is already null.
    if (!Shaders().Load(source, entryPoint, target, flags, bytecode)) return false;
    const CreateBlobFn make = BlobMaker();
    ID3DBlob* blob = nullptr;
    if (make == nullptr || FAILED(make(bytecode.size(), &blob)) || blob == nullptr) return false;
    std::memcpy(blob->GetBufferPointer(), bytecode.data(), bytecode.size());
    *out = blob;
    return true;
}

void StoreCachedShader(std::string_view source, std::string_view entryPoint,
                       std::string_view target, std::uint32_t flags, ID3DBlob* bytecode) {
    if (bytecode == nullptr || bytecode->GetBufferSize() == 0) return;
    Shaders().Store(source, entryPoint, target, flags,
                    std::span<const std::uint8_t>(
                        static_cast<const std::uint8_t*>(bytecode->GetBufferPointer()),
                        bytecode->GetBufferSize()));
}

// Tries the library by name first and otherwise makes the pipeline and offers it to the library.
// Trouble with the library does not reach the caller: *result tells of a library hit or of the
// direct creation. The returned reference is separate from the one Remember keeps.
ID3D12PipelineState* CreatePipelineState(const D3D12_GRAPHICS_PIPELINE_STATE_DESC& description,
                                         HRESULT* result) {
    Context& c = Ctx();
    PipelineCache& p = pipelineCache;
    std::wstring name;
    // The name hashes whole shader bytecode, so it is computed only when a library can use it.
    if (p.library != nullptr) {
        name = PipelineName(description);
        ID3D12PipelineState* found = nullptr;
        if (SUCCEEDED(p.library->LoadGraphicsPipeline(name.c_str(), &description,
                                                      IID_PPV_ARGS(&found))) &&
            found != nullptr) {
            ++p.loaded;
            Remember(name, found);
            if (result != nullptr) *result = S_OK;
            return found;
        }
    }
    ID3D12PipelineState* pipeline = nullptr;
    const HRESULT hr = c.device == nullptr ? E_FAIL
                                           : c.device->CreateGraphicsPipelineState(
                                                 &description, IID_PPV_ARGS(&pipeline));
    if (result != nullptr) *result = hr;
    if (FAILED(hr)) return nullptr;
    if (p.library != nullptr) {
        ++p.created;
        // The pipeline is returned whether or not it could be stored.
        const HRESULT stored = p.library->StorePipeline(name.c_str(), pipeline);
        Remember(name, pipeline);
        // E_INVALIDARG is passed on separately because it can mean that the name is already taken,
        // for example by an entry that failed to load just above. A true answer asks for a write
        // now; dirty is cleared only once that write succeeds.
        if (p.cadence.Created(SUCCEEDED(stored), stored == E_INVALIDARG) &&
            WriteLibrary(p.library)) {
            p.cadence.dirty = false;
        }
    }
    return pipeline;
}

void OpenDiskCache() {
    Context& c = Ctx();
    PipelineCache& p = pipelineCache;
    // A second call with a library open does nothing, which also protects the bytes it reads from.
    if (p.library != nullptr || c.device == nullptr || CacheDirectory().empty()) return;
    D3D12_FEATURE_DATA_SHADER_CACHE support{};
    // CreatePipelineLibrary needs driver support; without this flag pipelines are simply made
    // directly.
    if (FAILED(
            c.device->CheckFeatureSupport(D3D12_FEATURE_SHADER_CACHE, &support, sizeof support)) ||
        (support.SupportFlags & D3D12_SHADER_CACHE_SUPPORT_LIBRARY) == 0) {
        return;
    }
    ID3D12Device1* device1 = Device1();
    if (device1 == nullptr) return;
    // Details that cannot be read keep their default values, and the cache still opens under that
    // identity.
    p.adapter = AdapterIdentity{};
    if (c.adapter != nullptr) {
        DXGI_ADAPTER_DESC1 d{};
        if (SUCCEEDED(c.adapter->GetDesc1(&d))) {
            p.adapter.vendor = d.VendorId;
            p.adapter.device = d.DeviceId;
            p.adapter.subsystem = d.SubSysId;
            p.adapter.revision = d.Revision;
        }
        LARGE_INTEGER version{};
        // For IDXGIDevice this call reports the driver's version, so a driver update changes the
        // identity the file is checked against.
        if (SUCCEEDED(c.adapter->CheckInterfaceSupport(__uuidof(IDXGIDevice), &version)))
            p.adapter.driver = static_cast<std::uint64_t>(version.QuadPart);
    }
    p.path = CacheDirectory() / PipelineFileName(p.adapter);
    // Loads straight into p.bytes, because the library keeps reading from that memory. Don't
    // resize or replace it while the library is open.
    if (LoadPipelineFile(p.path, p.adapter, p.bytes)) {
        const HRESULT hr = NewLibrary(device1, p.bytes.data(), p.bytes.size(), &p.library);
        if (FAILED(hr)) {
            p.library = nullptr;
            p.bytes.clear();
            LogMessage(LogLevel::Info,
                       "DIRECTX 12: o driver recusou o cache de pipelines (%s, HRESULT 0x%08lx); "
                       "recomeca vazio",
                       HresultReason(static_cast<std::uint32_t>(hr)),
                       static_cast<unsigned long>(hr));
        }
    }
    // Reached with no usable file as well as after a refusal; either way the run starts with an
    // empty library and fills it.
    if (p.library == nullptr) {
        p.bytes.clear();
        const HRESULT hr = NewLibrary(device1, nullptr, 0, &p.library);
        if (FAILED(hr)) {
            p.library = nullptr;
            LogMessage(LogLevel::Info, "DIRECTX 12: sem cache de pipelines (%s, HRESULT 0x%08lx)",
                       HresultReason(static_cast<std::uint32_t>(hr)),
                       static_cast<unsigned long>(hr));
        }
    }
    // Gives back the reference from Device1. The returns above come before that reference exists,
    // so none of them leaks it.
    device1->Release();
}

// The write counter restarts even when nothing is written. A refused library is not written, and a
// failed write leaves dirty set for the next save. The shader file is saved whatever happens to
// the pipelines.
void SaveDiskCache() {
    PipelineCache& p = pipelineCache;
    p.cadence.sinceWrite = 0;
    if (p.library != nullptr && p.cadence.dirty && !p.cadence.refused && WriteLibrary(p.library))
        p.cadence.dirty = false;
    Shaders().Save();
}

// The order matters: the remembered pipelines are needed for compaction, and the library must be
// released before the reset frees the bytes it reads from.
void CloseDiskCache() {
    PipelineCache& p = pipelineCache;
    if (p.library != nullptr) {
        // Compaction replaces the normal save and happens even with nothing unsaved; otherwise
        // only a changed library is written.
        if (p.cadence.Compact(p.library->GetSerializedSize())) {
            // Rebuilt from this run's pipelines: names the library could not
            // load and pipelines nobody used leave the file.
            ID3D12Device1* device1 = Device1();
            PipelineLibrary* fresh = nullptr;
            if (device1 != nullptr && SUCCEEDED(NewLibrary(device1, nullptr, 0, &fresh))) {
                bool any = false;
                // The store stands before "|| any" so that it runs for each pipeline; the other
                // way round, the first success would skip the rest.
                for (const auto& [name, pipeline] : p.remembered)
                    any = SUCCEEDED(fresh->StorePipeline(name.c_str(), pipeline)) || any;
                // If nothing could be stored, the existing file stays instead of being replaced by
                // an empty library.
                if (any) WriteLibrary(fresh);
                fresh->Release();
            }
            if (device1 != nullptr) device1->Release();
        } else if (p.cadence.dirty) {
            WriteLibrary(p.library);
        }
        if (p.loaded != 0 || p.created != 0)
            LogMessage(LogLevel::Info, "DIRECTX 12: pipelines: %u do cache, %u criados", p.loaded,
                       p.created);
    }
    for (auto& [name, pipeline] : p.remembered) pipeline->Release();
    p.remembered.clear();
    if (p.library != nullptr) p.library->Release();
    // Clears the counters, path and adapter as well, so OpenDiskCache can start again from
    // nothing.
    pipelineCache = PipelineCache{};
    // Done even when no pipeline library was open, since the shader cache works without one.
    Shaders().Close();
}

std::filesystem::path ShaderCacheFile() { return ShaderFile(); }
bool PipelineLibraryOpen() { return pipelineCache.library != nullptr; }
// Asking for a counter builds the shader cache if nothing has used it yet.
std::uint32_t ShaderCacheHits() { return Shaders().Hits(); }
std::uint32_t ShaderCacheMisses() { return Shaders().Misses(); }

}  // namespace quorin::core::rhi::d3d12
