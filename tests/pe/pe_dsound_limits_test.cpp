// What a module can make the host hold through DirectSound on the emulated
// CPU: objects made and released over and over leave nothing behind, a
// native object has one guest object, and DirectSound objects are capped.
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "host/pe/guest_cpu.h"
#include "host/pe/pe_dsound.h"
#include "platform/sound_device.h"

namespace {

// Vtable slots.
constexpr uint32_t kRelease = 2;
constexpr uint32_t kCreateSoundBuffer = 3;
constexpr uint32_t kPlay = 12;
constexpr uint32_t kLock = 11;

uint32_t Code(HRESULT result) { return static_cast<uint32_t>(result); }

// A module's sound objects without a module: calls made as its code would,
// through the guest objects' vtables.
class GuestSound {
public:
    explicit GuestSound(uint32_t max_devices = 8) {
        std::string error;
        cpu_ = GuestCpu::Create(&error);
        EXPECT_TRUE(cpu_) << error;
        sound_.reset(new PeDirectSound(
            *cpu_,
            [](uint32_t guest, void** native) {
                *native = nullptr;
                return guest == 0;
            },
            PeDirectSound::Caps{32, 16u << 20, max_devices}, "pe_dsound_limits_test"));
        out_ = Allocate(16);
    }
    ~GuestSound() {
        sound_.reset();
        cpu_.reset();
    }

    uint32_t Allocate(uint32_t size, const void* contents = nullptr) {
        const uint32_t address = cpu_->Allocate(size);
        EXPECT_NE(address, 0u);
        if (contents) memcpy(cpu_->HostPointer(address), contents, size);
        return address;
    }
    uint32_t Word(uint32_t address) const {
        uint32_t value = 0;
        EXPECT_TRUE(cpu_->Read(address, &value, 4));
        return value;
    }

    // DirectSoundCreate: the guest object, or 0 with `error` set.
    uint32_t CreateDevice(std::string* error) {
        const uint32_t args[] = {0, out_, 0};
        uint32_t result = 0;
        if (!sound_->Create(args, &result, error)) return 0;
        EXPECT_EQ(result, Code(DS_OK));
        return Word(out_);
    }
    // A buffer of `bytes` (0: the primary buffer) on `device`.
    uint32_t CreateBuffer(uint32_t device, uint32_t bytes) {
        const WAVEFORMATEX format = {WAVE_FORMAT_PCM, 1, 22050, 22050, 1, 8, 0};
        const uint32_t format_at = bytes ? Allocate(sizeof format, &format) : 0;
        const uint32_t words[] = {20, bytes ? DSBCAPS_STATIC : DSBCAPS_PRIMARYBUFFER, bytes, 0, format_at};
        const uint32_t description = Allocate(sizeof words, words);
        EXPECT_EQ(Invoke(device, kCreateSoundBuffer, {description, out_, 0}), Code(DS_OK));
        cpu_->Free(description);
        if (format_at) cpu_->Free(format_at);
        return Word(out_);
    }
    // Calls the method in `slot` of the object's vtable with `this` first.
    uint32_t Invoke(uint32_t object, uint32_t slot, std::vector<uint32_t> args, std::string* error = nullptr) {
        args.insert(args.begin(), object);
        const uint32_t method = Word(Word(object) + 4 * slot);
        uint32_t eax = 0;
        std::string message;
        const bool ok = cpu_->Call(method, args.data(), args.size(), &eax, &message);
        if (error) *error = message;
        else EXPECT_TRUE(ok) << message;
        return eax;
    }

    GuestCpu& cpu() { return *cpu_; }
    uint32_t out() const { return out_; }

private:
    std::unique_ptr<GuestCpu> cpu_;
    std::unique_ptr<PeDirectSound> sound_;
    uint32_t out_ = 0;
};

// A buffer released while locked: its guest copy of the locked bytes goes
// with it. Kept, forty rounds of a megabyte would fill the guest heap.
TEST(PeDirectSoundLimitsTest, ABufferReleasedWhileLockedLeavesNoGuestMemory) {
    SoundDeviceReset();
    {
        GuestSound sound;
        std::string error;
        const uint32_t device = sound.CreateDevice(&error);
        ASSERT_NE(device, 0u) << error;
        const uint64_t baseline = sound.cpu().heap().used_bytes();
        const uint32_t regions = sound.Allocate(16);  // first, first bytes, second, second bytes
        for (int round = 0; round < 40; ++round) {
            const uint32_t buffer = sound.CreateBuffer(device, 1u << 20);
            ASSERT_NE(buffer, 0u);
            ASSERT_EQ(sound.Invoke(buffer, kLock, {0, 1u << 20, regions, regions + 4, regions + 8, regions + 12, 0}),
                      Code(DS_OK));
            ASSERT_EQ(sound.Word(regions + 4), 1u << 20);
            ASSERT_EQ(sound.Invoke(buffer, kRelease, {}), 0u);
        }
        sound.cpu().Free(regions);
        EXPECT_EQ(sound.cpu().heap().used_bytes(), baseline);
        EXPECT_EQ(sound.Invoke(device, kRelease, {}), 0u);
    }
    EXPECT_EQ(SoundDeviceLiveObjects(), 0);
}

// The primary buffer is one native object however often it is asked for:
// the module gets one guest object for it, which lives while any reference
// does and goes with the last.
TEST(PeDirectSoundLimitsTest, ThePrimaryBufferIsOneGuestObject) {
    SoundDeviceReset();
    {
        GuestSound sound;
        std::string error;
        const uint32_t device = sound.CreateDevice(&error);
        ASSERT_NE(device, 0u) << error;
        const uint64_t baseline = sound.cpu().heap().used_bytes();
        const uint32_t first = sound.CreateBuffer(device, 0);
        const uint32_t second = sound.CreateBuffer(device, 0);
        ASSERT_NE(first, 0u);
        EXPECT_EQ(second, first);
        EXPECT_EQ(sound.Invoke(first, kRelease, {}), 1u);
        EXPECT_EQ(sound.Invoke(first, kPlay, {0, 0, DSBPLAY_LOOPING}), Code(DS_OK)) << "still referenced";
        EXPECT_EQ(sound.Invoke(first, kRelease, {}), 0u);
        sound.Invoke(first, kPlay, {0, 0, DSBPLAY_LOOPING}, &error);
        EXPECT_NE(error.find("which is no live IDirectSoundBuffer object"), std::string::npos) << error;
        EXPECT_EQ(sound.cpu().heap().used_bytes(), baseline);
        EXPECT_EQ(sound.Invoke(device, kRelease, {}), 0u);
    }
    EXPECT_EQ(SoundDeviceLiveObjects(), 0);
}

// DirectSound objects are capped while they live; one released makes room.
TEST(PeDirectSoundLimitsTest, DirectSoundObjectsAreCapped) {
    SoundDeviceReset();
    {
        GuestSound sound(3);
        std::string error;
        std::vector<uint32_t> devices;
        for (int i = 0; i < 3; ++i) devices.push_back(sound.CreateDevice(&error));
        for (uint32_t device : devices) ASSERT_NE(device, 0u) << error;
        EXPECT_EQ(sound.CreateDevice(&error), 0u);
        EXPECT_EQ(error, "a DirectSound object would pass the cap on what a module may hold (3 DirectSound objects; "
                         "3 held)");
        EXPECT_EQ(sound.Invoke(devices[1], kRelease, {}), 0u);
        devices[1] = sound.CreateDevice(&error);
        EXPECT_NE(devices[1], 0u) << error;
        for (uint32_t device : devices) EXPECT_EQ(sound.Invoke(device, kRelease, {}), 0u);
    }
    EXPECT_EQ(SoundDeviceLiveObjects(), 0);
}

}  // namespace
