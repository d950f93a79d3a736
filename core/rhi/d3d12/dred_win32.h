#pragma once
// Device-removed extended data: the breadcrumbs a removed device leaves of
// the command lists it ran and the address of a page fault. The Windows
// headers this tree builds with do not declare these interfaces, so the few
// parts the backend uses are declared here after the Direct3D 12 ABI: the
// interfaces derive from IUnknown with their methods in vtable order, and the
// records keep the documented field order.

#include <d3d12.h>

#include <cstdint>

namespace quorin::core::rhi::d3d12 {

enum class DredEnablement : std::int32_t { SystemControlled = 0, ForcedOff = 1, ForcedOn = 2 };

// {82BC481C-6B9B-4030-AEDB-7EE3D1DF1E63}, had from D3D12GetDebugInterface
// before the device is made.
inline constexpr GUID kDredSettingsId = {
    0x82bc481c, 0x6b9b, 0x4030, {0xae, 0xdb, 0x7e, 0xe3, 0xd1, 0xdf, 0x1e, 0x63}};
// {98931D33-5AE8-4791-AA3C-1A73A2934E71}, had from the device after removal.
inline constexpr GUID kDredDataId = {
    0x98931d33, 0x5ae8, 0x4791, {0xaa, 0x3c, 0x1a, 0x73, 0xa2, 0x93, 0x4e, 0x71}};

struct DredSettings : IUnknown {
    virtual void STDMETHODCALLTYPE SetAutoBreadcrumbsEnablement(DredEnablement value) = 0;
    virtual void STDMETHODCALLTYPE SetPageFaultEnablement(DredEnablement value) = 0;
    virtual void STDMETHODCALLTYPE SetWatsonDumpEnablement(DredEnablement value) = 0;
};

// One command list's breadcrumbs.
struct BreadcrumbNode {
    const char* listNameA;
    const wchar_t* listNameW;
    const char* queueNameA;
    const wchar_t* queueNameW;
    ID3D12GraphicsCommandList* list;
    ID3D12CommandQueue* queue;
    UINT32 count;                     // operations recorded
    const UINT32* lastDone;           // index of the first operation not finished
    const std::uint32_t* operations;  // the operation codes
    const BreadcrumbNode* next;
};

struct BreadcrumbsOutput {
    const BreadcrumbNode* head;
};

struct AllocationNode {
    const char* nameA;
    const wchar_t* nameW;
    std::int32_t type;
    const AllocationNode* next;
};

struct PageFaultOutput {
    D3D12_GPU_VIRTUAL_ADDRESS address;
    const AllocationNode* existing;
    const AllocationNode* recentlyFreed;
};

struct DredData : IUnknown {
    virtual HRESULT STDMETHODCALLTYPE GetAutoBreadcrumbsOutput(BreadcrumbsOutput* output) = 0;
    virtual HRESULT STDMETHODCALLTYPE GetPageFaultAllocationOutput(PageFaultOutput* output) = 0;
};

}  // namespace quorin::core::rhi::d3d12
