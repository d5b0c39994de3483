// The tests' device of the software runtime, for tests that load, convert or draw into
// memory on a machine of their choice.
#pragma once

#include <gtest/gtest.h>

#include "tests/support/device_setup.h"

namespace test_support {

// CreateTestDevice's device on `profile`, which is the current machine while the device
// lives; the default machine (or the one ORBIQUE_PROFILE names) comes back when it goes. A
// device that cannot be made fails the test; get() is then null.
class TestDevice {
public:
    explicit TestDevice(const MachineProfile& profile) {
        const HRESULT hr = CreateTestDevice(profile, &device_);
        if (FAILED(hr)) ADD_FAILURE() << "no HAL device on the test's machine: " << std::hex << hr;
    }
    ~TestDevice() {
        if (device_ != nullptr) device_->Release();
        ResetMachineProfile();
    }
    TestDevice(const TestDevice&) = delete;
    TestDevice& operator=(const TestDevice&) = delete;

    IDirect3DDevice8* get() const { return device_; }
    IDirect3DDevice8* operator->() const { return device_; }

private:
    IDirect3DDevice8* device_ = nullptr;
};

}  // namespace test_support
