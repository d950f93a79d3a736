#pragma once
// The parts of the Direct3D 12 interface that narrow quadrilateral lines need
// and the MinGW headers do not declare yet: the options-19 query, the second
// rasterizer description, pipeline state streams and ID3D12Device2's stream
// CreatePipelineState. Layouts and values follow the system's d3d12.h.

#include <d3d12.h>

namespace quorin::core::rhi::d3d12 {

inline constexpr D3D12_FEATURE kFeatureOptions19 = static_cast<D3D12_FEATURE>(48);

struct FeatureOptions19 {
    BOOL mismatchingOutputDimensionsSupported;
    UINT supportedSampleCountsWithNoOutputs;
    BOOL pointSamplingAddressesNeverRoundUp;
    BOOL rasterizerDesc2Supported;
    BOOL narrowQuadrilateralLinesSupported;
    BOOL anisoFilterWithPointMipSupported;
    UINT maxSamplerDescriptorHeapSize;
    UINT maxSamplerDescriptorHeapSizeWithStaticSamplers;
    UINT maxViewDescriptorHeapSize;
    BOOL computeOnlyCustomHeapSupported;
};

inline constexpr UINT kLineQuadrilateralNarrow = 3;

struct RasterizerDesc2 {
    D3D12_FILL_MODE fillMode;
    D3D12_CULL_MODE cullMode;
    BOOL frontCounterClockwise;
    FLOAT depthBias;
    FLOAT depthBiasClamp;
    FLOAT slopeScaledDepthBias;
    BOOL depthClipEnable;
    UINT lineRasterizationMode;
    UINT forcedSampleCount;
    D3D12_CONSERVATIVE_RASTERIZATION_MODE conservativeRaster;
};

struct TargetFormats {
    DXGI_FORMAT formats[8];
    UINT count;
};

// Subobject types of a pipeline state stream.
enum StreamType : UINT {
    kStreamRootSignature = 0,
    kStreamVertexShader = 1,
    kStreamPixelShader = 2,
    kStreamBlend = 8,
    kStreamSampleMask = 9,
    kStreamDepthStencil = 11,
    kStreamInputLayout = 12,
    kStreamTopology = 14,
    kStreamTargetFormats = 15,
    kStreamDepthFormat = 16,
    kStreamSampleDesc = 17,
    kStreamRasterizer2 = 28,
};

// One subobject: its type, then its value, aligned to a pointer.
template <StreamType Type, typename T>
struct alignas(void*) StreamItem {
    UINT type = Type;
    T value{};
};

struct StreamDesc {
    SIZE_T sizeInBytes;
    void* stream;
};

MIDL_INTERFACE("30baa41e-b15b-475c-a0bb-1af5c5b64328")
StreamDevice : public ID3D12Device1 {
    virtual HRESULT STDMETHODCALLTYPE CreatePipelineState(const StreamDesc* desc, REFIID riid,
                                                          void** state) = 0;
};

}  // namespace quorin::core::rhi::d3d12

__CRT_UUID_DECL(quorin::core::rhi::d3d12::StreamDevice, 0x30baa41e, 0xb15b, 0x475c, 0xa0, 0xbb,
                0x1a, 0xf5, 0xc5, 0xb6, 0x43, 0x28)
