// Every method of the software DirectSound, called as a module calls it: on
// the native device directly, and on guest objects through the emulated
// backend's marshaller (vtable traps on the emulated CPU). One table of
// calls runs in order on a fresh device and buffer, both ways.
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "host/pe/guest_cpu.h"
#include "host/pe/pe_dsound.h"
#include "platform/sound_device.h"

namespace {

// Runs one ordered table of COM calls against a sound device and its buffer, once through C++
// interface pointers and once through guest vtables on the emulated CPU. Each caller first creates
// the device and a buffer and fills it with known samples through Lock and Unlock. For every row
// it then turns the argument kinds into real arguments, makes the call and hands back the return
// value and the words read back. The test compares those with the row, and separately asks the
// sound device for the buffer's state. Rows share that state and the reference counts, so moving
// or removing one can change what later rows see.
constexpr GUID kIidDirectSound = {0x279AFA83, 0x4981, 0x11CE, {0xA5, 0x21, 0x00, 0x20, 0xAF, 0x0B, 0xE5, 0x60}};
// Differs from the device's id only in the first word. The table offers both ids to both objects:
// an object accepts its own and answers E_NOINTERFACE to the other.
constexpr GUID kIidDirectSoundBuffer = {0x279AFA85, 0x4981, 0x11CE, {0xA5, 0x21, 0x00, 0x20, 0xAF, 0x0B, 0xE5, 0x60}};
// Deliberately not zero: GetVolume and GetStatus rows expect a written 0, while refused calls must
// leave this pattern in place, so the two outcomes stay distinguishable.
constexpr uint32_t kUntouched = 0xA5A5A5A5;  // what an out word holds before the call
// Valid offsets are 0 to 15, so the table's SetCurrentPosition(16) is the first one past the end;
// it must fail and leave the position at the 5 set before.
constexpr uint32_t kBufferBytes = 16;
// The GetCaps row expects these flags back with DSBCAPS_LOCSOFTWARE added. DirectSound has volume
// control requested at creation, which the SetVolume rows depend on.
constexpr DWORD kBufferFlags = DSBCAPS_CTRLVOLUME | DSBCAPS_STATIC;

// Needed beside the slot because the two interfaces agree only on slots 0 to 2: slot 6 is
// SetCooperativeLevel on the device but GetVolume on the buffer.
enum class On { kDevice, kBuffer };

// An argument as a module passes it.
enum class ArgKind {
    // Where a method takes a pointer, the native caller passes null for this kind whatever the
    // value, while the emulated one passes the value itself. Only 0 therefore means the same to
    // both in such a place.
    kWord,       // a plain value (0 for a null address)
    kOut,        // the address of a word the call writes; it reads back as written
    // Adds one entry to the outs; comparing with the object's own address proves that
    // QueryInterface returned the same object, not merely some object.
    kSelf,       // QueryInterface's out-location; reads back 1 when it got the object itself, else 0
    // Adds two entries to the outs, flags first, so a row with one of these lists two values.
    kCaps,       // a DSBCAPS with its size set; reads back its flags and byte count
    kDeviceIid,  // the address of an interface id
    kBufferIid,
};
// The value counts only for kWord; the other kinds get their storage from the caller at the time
// of the call.
struct Arg {
    ArgKind kind;
    uint32_t value;
};
Arg W(uint32_t value) { return {ArgKind::kWord, value}; }
// Keeps the bit pattern of a negative number: -300 travels as 0xFFFFFED4, and the native caller
// casts it back to LONG before SetVolume.
Arg WL(LONG value) { return {ArgKind::kWord, static_cast<uint32_t>(value)}; }
// One constant may stand several times in a row, since storage is given by argument position.
// GetCurrentPosition uses it twice and gets two separate words, {5, 5}.
const Arg kOut = {ArgKind::kOut, 0};
const Arg kSelf = {ArgKind::kSelf, 0};
const Arg kCaps = {ArgKind::kCaps, 0};
const Arg kDeviceIid = {ArgKind::kDeviceIid, 0};
const Arg kBufferIid = {ArgKind::kBufferIid, 0};

// Marks state a row does not check. Because volumes are negative numbers, a row cannot ask for a
// volume of exactly -1.
constexpr int kAny = -1;

// Filled by position, so the order of the members matters. Rows may stop after the outs, and the
// state members then keep kAny.
struct MethodCase {
    const char* method;
    On on;
    // Slots 3 on the device and 11 and 19 on the buffer are missing from the table because SetUp
    // calls them, as CreateSoundBuffer, Lock and Unlock.
    uint32_t slot;  // in the interface's vtable order
    std::vector<Arg> args;
    uint32_t result;                // HRESULT, or the count AddRef and Release return
    std::vector<uint32_t> outs;     // what the out arguments read back, in order
    int playing = kAny;             // the buffer afterwards, as the device reports it
    // Signed and 64 bits wide, so it holds a negative volume; the position beside it can hold any
    // 32-bit offset without colliding with kAny.
    int64_t volume = kAny;
    int64_t position = kAny;
};

// Failure codes are negative as HRESULT. The cast gives the same 32-bit pattern the emulated call
// leaves in eax, so one expected value serves both callers.
uint32_t Code(HRESULT result) { return static_cast<uint32_t>(result); }

// Calls in order; each row expects what the rows before it left.
const MethodCase kCases[] = {
    {"IDirectSound::QueryInterface, own interface", On::kDevice, 0, {kDeviceIid, kSelf}, Code(DS_OK), {1}},
    {"IDirectSound::Release of that reference", On::kDevice, 2, {}, 1, {}},
    {"IDirectSound::QueryInterface, buffer interface", On::kDevice, 0, {kBufferIid, kSelf}, Code(E_NOINTERFACE), {0}},
    {"IDirectSound::AddRef", On::kDevice, 1, {}, 2, {}},
    {"IDirectSound::Release", On::kDevice, 2, {}, 1, {}},
    {"IDirectSound::SetCooperativeLevel", On::kDevice, 6, {W(0), W(DSSCL_NORMAL)}, Code(DS_OK), {}},
    {"IDirectSound::SetCooperativeLevel, no such level", On::kDevice, 6, {W(0), W(9)}, Code(DSERR_INVALIDPARAM), {}},
    {"IDirectSound::GetCaps", On::kDevice, 4, {W(0)}, Code(DSERR_UNSUPPORTED), {}},
    {"IDirectSound::DuplicateSoundBuffer", On::kDevice, 5, {W(0), kOut}, Code(DSERR_UNSUPPORTED), {kUntouched}},
    {"IDirectSound::Compact", On::kDevice, 7, {}, Code(DSERR_UNSUPPORTED), {}},
    {"IDirectSound::GetSpeakerConfig", On::kDevice, 8, {kOut}, Code(DSERR_UNSUPPORTED), {kUntouched}},
    {"IDirectSound::SetSpeakerConfig", On::kDevice, 9, {W(DSSPEAKER_MONO)}, Code(DSERR_UNSUPPORTED), {}},
    {"IDirectSound::Initialize", On::kDevice, 10, {W(0)}, Code(DSERR_UNSUPPORTED), {}},

    {"IDirectSoundBuffer::QueryInterface, own interface", On::kBuffer, 0, {kBufferIid, kSelf}, Code(DS_OK), {1}},
    {"IDirectSoundBuffer::Release of that reference", On::kBuffer, 2, {}, 1, {}},
    {"IDirectSoundBuffer::QueryInterface, device interface", On::kBuffer, 0, {kDeviceIid, kSelf},
     Code(E_NOINTERFACE), {0}},
    {"IDirectSoundBuffer::AddRef", On::kBuffer, 1, {}, 2, {}},
    {"IDirectSoundBuffer::Release", On::kBuffer, 2, {}, 1, {}},
    {"IDirectSoundBuffer::GetCaps", On::kBuffer, 3, {kCaps}, Code(DS_OK),
     {kBufferFlags | DSBCAPS_LOCSOFTWARE, kBufferBytes}},
    {"IDirectSoundBuffer::GetCaps, no record", On::kBuffer, 3, {W(0)}, Code(DSERR_INVALIDPARAM), {}},
    {"IDirectSoundBuffer::GetVolume, full", On::kBuffer, 6, {kOut}, Code(DS_OK), {0}},
    {"IDirectSoundBuffer::SetVolume", On::kBuffer, 15, {WL(-300)}, Code(DS_OK), {}, kAny, -300},
    {"IDirectSoundBuffer::GetVolume, as set", On::kBuffer, 6, {kOut}, Code(DS_OK), {static_cast<uint32_t>(-300)}},
    {"IDirectSoundBuffer::SetVolume, below silence", On::kBuffer, 15, {WL(-10001)}, Code(DSERR_INVALIDPARAM), {},
     kAny, -300},
    {"IDirectSoundBuffer::SetCurrentPosition", On::kBuffer, 13, {W(5)}, Code(DS_OK), {}, kAny, kAny, 5},
    {"IDirectSoundBuffer::GetCurrentPosition", On::kBuffer, 4, {kOut, kOut}, Code(DS_OK), {5, 5}},
    {"IDirectSoundBuffer::SetCurrentPosition, past the end", On::kBuffer, 13, {W(kBufferBytes)},
     Code(DSERR_INVALIDPARAM), {}, kAny, kAny, 5},
    {"IDirectSoundBuffer::GetStatus, stopped", On::kBuffer, 9, {kOut}, Code(DS_OK), {0}},
    {"IDirectSoundBuffer::Play", On::kBuffer, 12, {W(0), W(0), W(0)}, Code(DS_OK), {}, 1},
    {"IDirectSoundBuffer::GetStatus, playing", On::kBuffer, 9, {kOut}, Code(DS_OK), {DSBSTATUS_PLAYING}},
    {"IDirectSoundBuffer::Play, looping", On::kBuffer, 12, {W(0), W(0), W(DSBPLAY_LOOPING)}, Code(DS_OK), {}, 1},
    {"IDirectSoundBuffer::GetStatus, looping", On::kBuffer, 9, {kOut}, Code(DS_OK),
     {DSBSTATUS_PLAYING | DSBSTATUS_LOOPING}},
    {"IDirectSoundBuffer::Stop", On::kBuffer, 18, {}, Code(DS_OK), {}, 0},
    {"IDirectSoundBuffer::GetStatus, stopped again", On::kBuffer, 9, {kOut}, Code(DS_OK), {0}},
    {"IDirectSoundBuffer::Play, reserved word set", On::kBuffer, 12, {W(1), W(0), W(0)}, Code(DSERR_INVALIDPARAM),
     {}, 0},
    {"IDirectSoundBuffer::Restore, not lost", On::kBuffer, 20, {}, Code(DS_OK), {}},
    {"IDirectSoundBuffer::GetFormat", On::kBuffer, 5, {W(0), W(0), kOut}, Code(DSERR_UNSUPPORTED), {kUntouched}},
    {"IDirectSoundBuffer::GetPan", On::kBuffer, 7, {kOut}, Code(DSERR_UNSUPPORTED), {kUntouched}},
    {"IDirectSoundBuffer::GetFrequency", On::kBuffer, 8, {kOut}, Code(DSERR_UNSUPPORTED), {kUntouched}},
    {"IDirectSoundBuffer::Initialize", On::kBuffer, 10, {W(0), W(0)}, Code(DSERR_UNSUPPORTED), {}},
    {"IDirectSoundBuffer::SetFormat", On::kBuffer, 14, {W(0)}, Code(DSERR_UNSUPPORTED), {}},
    {"IDirectSoundBuffer::SetPan", On::kBuffer, 16, {WL(DSBPAN_LEFT)}, Code(DSERR_UNSUPPORTED), {}},
    {"IDirectSoundBuffer::SetFrequency", On::kBuffer, 17, {W(22050)}, Code(DSERR_UNSUPPORTED), {}},
};

// The samples the buffer is filled with: 0, 1, ... 15.
std::vector<uint8_t> Ramp() {
    std::vector<uint8_t> samples(kBufferBytes);
    // No two bytes are equal, so samples that arrive shifted or in the wrong order show up in the
    // comparison.
    for (uint32_t i = 0; i < kBufferBytes; ++i) samples[i] = static_cast<uint8_t>(i);
    return samples;
}

// 8-bit mono at 1000 samples a second: 1000 bytes a second and one byte a frame, so any byte
// offset, such as the table's 5, is a whole frame.
const WAVEFORMATEX kFormat = {WAVE_FORMAT_PCM, 1, 1000, 1000, 1, 8, 0};

// One way of calling the device: makes a device and a filled buffer, calls
// methods by vtable slot, releases both.
class SoundCaller {
public:
    // The test owns its caller through a pointer to this base, so deletion must reach the derived
    // destructor.
    virtual ~SoundCaller() = default;
    // Returns void because the ASSERT macros require it. A failed one leaves only SetUp, and the
    // test itself must check for that before going on.
    virtual void SetUp() = 0;
    // The call's return value; `outs` gets what its out arguments read back.
    virtual uint32_t Call(On on, uint32_t slot, const std::vector<Arg>& args, std::vector<uint32_t>* outs) = 0;
    virtual void TearDown() = 0;
};

// Reaches methods by name through C++ pointers, so the switches below have to agree with the slot
// numbers that the emulated caller uses directly.
class NativeCaller : public SoundCaller {
public:
    void SetUp() override {
        ASSERT_EQ(DirectSoundCreate(nullptr, &device_, nullptr), DS_OK);
        // The description takes a pointer to a non-const format, hence a local copy of the
        // constant.
        WAVEFORMATEX format = kFormat;
        DSBUFFERDESC description = {20, kBufferFlags, kBufferBytes, 0, &format};
        ASSERT_EQ(device_->CreateSoundBuffer(&description, &buffer_, nullptr), DS_OK);
        LPVOID first, second;
        DWORD first_bytes, second_bytes;
        // Locking the full length from offset 0 does not wrap, so the first region must cover all
        // 16 bytes. The second is still passed back to Unlock as it was received.
        ASSERT_EQ(buffer_->Lock(0, kBufferBytes, &first, &first_bytes, &second, &second_bytes, 0), DS_OK);
        ASSERT_EQ(first_bytes, kBufferBytes);
        memcpy(first, Ramp().data(), kBufferBytes);
        ASSERT_EQ(buffer_->Unlock(first, first_bytes, second, second_bytes), DS_OK);
    }

    uint32_t Call(On on, uint32_t slot, const std::vector<Arg>& args, std::vector<uint32_t>* outs) override {
        // The out words and records the arguments point at.
        std::vector<DWORD> words(args.size(), kUntouched);
        // Kept apart from the 32-bit words because a native interface pointer may be wider than a
        // DWORD.
        std::vector<void*> objects(args.size(), nullptr);
        DSBCAPS caps = {sizeof(DSBCAPS), 0, 0, 0, 0};
        // Reads 0 for an argument the row leaves out, whereas the helpers below index without a
        // check, so a row must list every pointer argument its method takes.
        auto word = [&](size_t i) { return i < args.size() ? args[i].value : 0u; };
        auto out = [&](size_t i) -> DWORD* { return args[i].kind == ArgKind::kWord ? nullptr : &words[i]; };
        auto iid = [&](size_t i) -> const GUID& {
            return args[i].kind == ArgKind::kDeviceIid ? kIidDirectSound : kIidDirectSoundBuffer;
        };
        auto caps_arg = [&](size_t i) { return args[i].kind == ArgKind::kCaps ? &caps : nullptr; };
        // The cast gives both branches a common type. Slots 0 to 2 can then be called the same way
        // on either object, and the pointer also serves as the identity that kSelf compares with.
        IUnknown* self = on == On::kDevice ? static_cast<IUnknown*>(device_) : buffer_;
        uint32_t result = 0;
        if (slot == 0) result = Code(self->QueryInterface(iid(0), &objects[1]));
        else if (slot == 1) result = self->AddRef();
        else if (slot == 2) result = self->Release();
        else if (on == On::kDevice) result = CallDevice(slot, args, word, out);
        else result = CallBuffer(slot, args, word, out, caps_arg);
        outs->clear();
        // Results are gathered in argument order, which is the order a row lists them in; words
        // and interface ids contribute nothing.
        for (size_t i = 0; i < args.size(); ++i) {
            if (args[i].kind == ArgKind::kOut) outs->push_back(words[i]);
            if (args[i].kind == ArgKind::kSelf) outs->push_back(objects[i] == self ? 1 : 0);
            if (args[i].kind == ArgKind::kCaps) outs->insert(outs->end(), {caps.dwFlags, caps.dwBufferBytes});
        }
        return result;
    }

    // Drops the one reference SetUp took on each object. That is enough because the table pairs
    // each successful QueryInterface and AddRef with a Release.
    void TearDown() override {
        if (buffer_) buffer_->Release();
        if (device_) device_->Release();
    }

private:
    // A template because the helpers passed in are lambdas, whose types have no name.
    template <typename Word, typename Out>
    uint32_t CallDevice(uint32_t slot, const std::vector<Arg>&, Word word, Out out) {
        switch (slot) {
        case 4: return Code(device_->GetCaps(nullptr));
        // Lends a 32-bit word as the place for a pointer. This relies on the method refusing
        // without writing, which its row checks by expecting kUntouched.
        case 5: return Code(device_->DuplicateSoundBuffer(nullptr, reinterpret_cast<LPDIRECTSOUNDBUFFER*>(out(1))));
        case 6: return Code(device_->SetCooperativeLevel(nullptr, word(1)));
        case 7: return Code(device_->Compact());
        case 8: return Code(device_->GetSpeakerConfig(out(0)));
        case 9: return Code(device_->SetSpeakerConfig(word(0)));
        case 10: return Code(device_->Initialize(nullptr));
        }
        // The 0 returned next equals DS_OK, so this failure is what reveals a row with a slot the
        // switch lacks.
        ADD_FAILURE() << "no device method in slot " << slot;
        return 0;
    }

    template <typename Word, typename Out, typename Caps>
    uint32_t CallBuffer(uint32_t slot, const std::vector<Arg>&, Word word, Out out, Caps caps) {
        switch (slot) {
        case 3: return Code(buffer_->GetCaps(caps(0)));
        case 4: return Code(buffer_->GetCurrentPosition(out(0), out(1)));
        case 5: return Code(buffer_->GetFormat(nullptr, word(1), out(2)));
        // LONG and DWORD have the same size, so the word reads back as the unsigned pattern of the
        // volume, which is how the row states -300.
        case 6: return Code(buffer_->GetVolume(reinterpret_cast<LPLONG>(out(0))));
        case 7: return Code(buffer_->GetPan(reinterpret_cast<LPLONG>(out(0))));
        case 8: return Code(buffer_->GetFrequency(out(0)));
        case 9: return Code(buffer_->GetStatus(out(0)));
        case 10: return Code(buffer_->Initialize(nullptr, nullptr));
        case 12: return Code(buffer_->Play(word(0), word(1), word(2)));
        case 13: return Code(buffer_->SetCurrentPosition(word(0)));
        case 14: return Code(buffer_->SetFormat(nullptr));
        case 15: return Code(buffer_->SetVolume(static_cast<LONG>(word(0))));
        case 16: return Code(buffer_->SetPan(static_cast<LONG>(word(0))));
        case 17: return Code(buffer_->SetFrequency(word(0)));
        case 18: return Code(buffer_->Stop());
        case 20: return Code(buffer_->Restore());
        }
        ADD_FAILURE() << "no buffer method in slot " << slot << " in the table";
        return 0;
    }

    LPDIRECTSOUND device_ = nullptr;
    LPDIRECTSOUNDBUFFER buffer_ = nullptr;
};

// Guest objects made by the marshaller's DirectSoundCreate, called through
// their vtables on the emulated CPU with guest memory for every argument.
class PeCaller : public SoundCaller {
public:
    void SetUp() override {
        std::string error;
        cpu_ = GuestCpu::Create(&error);
        ASSERT_TRUE(cpu_) << error;
        // The module was given no window: only the null one is known.
        sound_.reset(new PeDirectSound(
            *cpu_,
            [](uint32_t guest, void** native) {
                *native = nullptr;
                // Guest handle 0 becomes a null native window and counts as known; any other
                // handle is reported as unknown.
                return guest == 0;
            },
            PeDirectSound::Caps{32, 16u << 20}, "dsound_methods_test"));
        const uint32_t device_out = Allocate(4, nullptr);
        uint32_t result = 0;
        const uint32_t create_args[] = {0, device_out, 0};
        // Two outcomes are checked apart: the return value tells whether the call could be carried
        // out, and the result word holds the HRESULT the guest would see.
        ASSERT_TRUE(sound_->Create(create_args, &result, &error)) << error;
        ASSERT_EQ(result, Code(DS_OK));
        device_ = Word(device_out);

        const uint32_t format = Allocate(sizeof kFormat, &kFormat);
        // Five 32-bit words, the 20 bytes the first one states. The last is the format's guest
        // address, since the guest cannot follow a host pointer.
        const uint32_t description_words[] = {20, kBufferFlags, kBufferBytes, 0, format};
        const uint32_t description = Allocate(sizeof description_words, description_words);
        const uint32_t buffer_out = Allocate(4, nullptr);
        ASSERT_EQ(Invoke(device_, 3, {description, buffer_out, 0}), Code(DS_OK));
        buffer_ = Word(buffer_out);

        // Lock receives the addresses of these four words, at offsets 0, 4, 8 and 12; Unlock later
        // receives the values stored in them.
        uint32_t regions = Allocate(16, nullptr);  // first, first bytes, second, second bytes
        ASSERT_EQ(Invoke(buffer_, 11, {0, kBufferBytes, regions, regions + 4, regions + 8, regions + 12, 0}),
                  Code(DS_OK));
        ASSERT_EQ(Word(regions + 4), kBufferBytes);
        // The region is a guest address, so the samples go in through the CPU and not by a plain
        // memcpy to that number.
        ASSERT_TRUE(cpu_->Write(Word(regions), Ramp().data(), kBufferBytes));
        ASSERT_EQ(Invoke(buffer_, 19, {Word(regions), kBufferBytes, Word(regions + 8), Word(regions + 12)}),
                  Code(DS_OK));
    }

    // Turns each argument into one guest word, either the value itself or the address of freshly
    // allocated memory, so no row sees what an earlier one left in its out words.
    uint32_t Call(On on, uint32_t slot, const std::vector<Arg>& args, std::vector<uint32_t>* outs) override {
        const uint32_t self = on == On::kDevice ? device_ : buffer_;
        const uint32_t filler[] = {kUntouched};
        const DSBCAPS caps = {sizeof(DSBCAPS), 0, 0, 0, 0};
        std::vector<uint32_t> words;
        for (const Arg& arg : args) {
            switch (arg.kind) {
            case ArgKind::kWord: words.push_back(arg.value); break;
            case ArgKind::kOut:
            // A refused QueryInterface reads back 0 whether it stores null or leaves the filler,
            // as neither equals the object's address.
            case ArgKind::kSelf: words.push_back(Allocate(4, filler)); break;
            case ArgKind::kCaps: words.push_back(Allocate(sizeof caps, &caps)); break;
            case ArgKind::kDeviceIid: words.push_back(Allocate(sizeof(GUID), &kIidDirectSound)); break;
            case ArgKind::kBufferIid: words.push_back(Allocate(sizeof(GUID), &kIidDirectSoundBuffer)); break;
            }
        }
        const uint32_t result = Invoke(self, slot, words);
        outs->clear();
        for (size_t i = 0; i < args.size(); ++i) {
            if (args[i].kind == ArgKind::kOut) outs->push_back(Word(words[i]));
            if (args[i].kind == ArgKind::kSelf) outs->push_back(Word(words[i]) == self ? 1 : 0);
            // Offsets 4 and 8 are the flags and the byte count, which follow the size word in
            // DSBCAPS.
            if (args[i].kind == ArgKind::kCaps) outs->insert(outs->end(), {Word(words[i] + 4), Word(words[i] + 8)});
        }
        return result;
    }

    // The releases run on the emulated CPU, so they come before anything is torn down. The
    // marshaller was built on a reference to the CPU and must go before it.
    void TearDown() override {
        if (buffer_) Invoke(buffer_, 2, {});
        if (device_) Invoke(device_, 2, {});
        sound_.reset();
        cpu_.reset();
    }

private:
    uint32_t Allocate(uint32_t size, const void* contents) {
        const uint32_t address = cpu_->Allocate(size);
        // EXPECT and not ASSERT, because ASSERT cannot be used in a function that returns a value;
        // the same holds for Word and Invoke.
        EXPECT_NE(address, 0u);
        if (contents) memcpy(cpu_->HostPointer(address), contents, size);
        return address;
    }

    uint32_t Word(uint32_t address) const {
        uint32_t value = 0;
        EXPECT_TRUE(cpu_->Read(address, &value, 4)) << "0x" << std::hex << address;
        return value;
    }

    // Calls the method in `slot` of the object's vtable with `this` first.
    uint32_t Invoke(uint32_t object, uint32_t slot, std::vector<uint32_t> args) {
        // COM methods take the object pointer as their first argument, ahead of those the row
        // lists.
        args.insert(args.begin(), object);
        // The object's first word is the address of its vtable, whose entries are 4 bytes each:
        // SetVolume in slot 15 is read from offset 60.
        const uint32_t method = Word(Word(object) + 4 * slot);
        // Starts at 0, which is also DS_OK, so a call that could not run is shown by the check
        // below and not by the returned value.
        uint32_t eax = 0;
        std::string error;
        EXPECT_TRUE(cpu_->Call(method, args.data(), args.size(), &eax, &error)) << error;
        return eax;
    }

    // Declared before the marshaller, so if SetUp fails and TearDown is skipped, the members are
    // still destroyed in the right order, marshaller first.
    std::unique_ptr<GuestCpu> cpu_;
    std::unique_ptr<PeDirectSound> sound_;
    // Guest addresses, not host pointers; 0 until SetUp has made the object.
    uint32_t device_ = 0;
    uint32_t buffer_ = 0;
};

// The newest live buffer: the one the caller made.
bool NewestBuffer(SoundBufferInfo* newest) {
    bool found = false;
    SoundBufferInfo info;
    // Walks the indexes until the device reports no more and keeps the highest id, whatever the
    // order. Ids 3, 7, 5 give 7. The found flag keeps the caller's record from being read before
    // it is first filled; with no buffers it stays untouched.
    for (size_t i = 0; SoundDeviceBufferInfo(i, &info); ++i)
        if (!found || info.id > newest->id) {
            *newest = info;
            found = true;
        }
    return found;
}

using MakeCaller = std::function<std::unique_ptr<SoundCaller>()>;

// The parameter is a factory because gtest copies parameters, which a unique_ptr does not allow,
// and so that the caller is built only after the device has been reset.
class DirectSoundMethodsTest : public ::testing::TestWithParam<MakeCaller> {};

TEST_P(DirectSoundMethodsTest, EveryMethodAnswersAsTheTableSays) {
    SoundDeviceReset();
    std::unique_ptr<SoundCaller> caller = GetParam()();
    caller->SetUp();
    // A fatal failure in SetUp returns only from SetUp; without this the rows would run on objects
    // that may not exist.
    if (HasFatalFailure()) return;
    SoundBufferInfo info;
    ASSERT_TRUE(NewestBuffer(&info));
    std::vector<uint8_t> held(kBufferBytes);
    // Reads the samples from the device itself, which proves that what was written between Lock
    // and Unlock arrived, for guest memory as well.
    ASSERT_EQ(SoundDeviceBufferSamples(info.id, held.data(), held.size()), kBufferBytes);
    EXPECT_EQ(held, Ramp()) << "Lock and Unlock fill the buffer";

    for (const MethodCase& c : kCases) {
        std::vector<uint32_t> outs;
        // Does not stop at a mismatch, so the remaining rows still report. As rows build on each
        // other, the first failure is the one to look at.
        EXPECT_EQ(caller->Call(c.on, c.slot, c.args, &outs), c.result) << c.method;
        EXPECT_EQ(outs, c.outs) << c.method;
        // Fetched anew after each row, from the device and not through the interface. A setter
        // that returned DS_OK without effect would fail here, as would a refused SetVolume(-10001)
        // that disturbed the -300.
        ASSERT_TRUE(NewestBuffer(&info)) << c.method;
        if (c.playing != kAny) {
            EXPECT_EQ(info.playing, c.playing) << c.method;
        }
        if (c.volume != kAny) {
            EXPECT_EQ(info.volume, c.volume) << c.method;
        }
        if (c.position != kAny) {
            EXPECT_EQ(info.position, c.position) << c.method;
        }
    }
    caller->TearDown();
    // Counted before the reset, so that it reflects what the caller's own releases left behind.
    EXPECT_EQ(SoundDeviceLiveObjects(), 0);
    SoundDeviceReset();
}

INSTANTIATE_TEST_SUITE_P(Backends, DirectSoundMethodsTest,
                         ::testing::Values(MakeCaller([] { return std::unique_ptr<SoundCaller>(new NativeCaller); }),
                                           MakeCaller([] { return std::unique_ptr<SoundCaller>(new PeCaller); })),
                         [](const ::testing::TestParamInfo<MakeCaller>& info) {
                             // Follows the order of the factories above: index 0 is the native
                             // one. Adding a backend means extending this choice, since gtest
                             // needs unique names.
                             return info.index == 0 ? std::string("Native") : std::string("Pe");
                         });

}  // namespace
