// The LV2 plug-in as a host sees it through the LV2 entry points themselves: a small host of our
// own loads the built binary, talks to it over its event ports (patch:Get and patch:Set) and its
// state interface, and embeds its window in an X window of its own with the resize feature.
// Hosts ask for the values when they open a plug-in and after loading a project; without answers
// their controls and automation lanes start from defaults.

#include "common/SpawnSelf.h"
#include "common/TestEnvironment.h"

#include <gtest/gtest.h>

#include <juce_core/juce_core.h>

#include <lv2/atom/atom.h>
#include <lv2/atom/forge.h>
#include <lv2/atom/util.h>
#include <lv2/buf-size/buf-size.h>
#include <lv2/core/lv2.h>
#include <lv2/options/options.h>
#include <lv2/patch/patch.h>
#include <lv2/instance-access/instance-access.h>
#include <lv2/state/state.h>
#include <lv2/time/time.h>
#include <lv2/ui/ui.h>
#include <lv2/urid/urid.h>

#include <malloc.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/wait.h>

#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <dlfcn.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <limits>
#include <chrono>
#include <condition_variable>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace
{
constexpr double kLv2Rate = 48000.0;
constexpr uint32_t kLv2Block = 256;
constexpr const char* kPluginUri = "urn:orvanel:tessaly-m";
constexpr size_t kEventBytes = 1 << 16;
constexpr uint8_t kCanary = 0xa5;

// One URID table for every instance, as a host keeps it: instances made and run on several
// threads at once share it, so it takes a lock.
struct UridMap
{
    static LV2_URID map(LV2_URID_Map_Handle handle, const char* uri)
    {
        auto& self = *static_cast<UridMap*>(handle);
        const std::lock_guard<std::mutex> guard(self.lock);
        const auto found = self.ids.find(uri);
        if (found != self.ids.end())
            return found->second;
        const auto id = (LV2_URID) self.ids.size() + 1;
        self.ids.emplace(uri, id);
        return id;
    }
    LV2_URID operator()(const char* uri) { return map(this, uri); }
    std::string uriOf(LV2_URID id)
    {
        const std::lock_guard<std::mutex> guard(lock);
        for (const auto& [uri, value] : ids)
            if (value == id)
                return uri;
        return {};
    }
    std::mutex lock;
    std::map<std::string, LV2_URID> ids;
    LV2_URID_Map feature{ this, &UridMap::map };
};

// The binary and its port numbers, read from the bundle's description.
struct Bundle
{
    Bundle()
    {
        const juce::File dir(ORV_LV2_BUNDLE);
        path = dir.getFullPathName().toStdString() + "/";
        for (const auto& ttl : dir.findChildFiles(juce::File::findFiles, false, "*.ttl"))
        {
            // Each port is a bracketed statement with a symbol and an index, in either order.
            const auto text = ttl.loadFileAsString();
            for (int at = text.indexOf("lv2:symbol \""); at >= 0; at = text.indexOf(at + 1, "lv2:symbol \""))
            {
                const int start = text.substring(0, at).lastIndexOfChar('[');
                const int end = text.indexOfChar(at, ']');
                if (start < 0 || end < 0)
                    continue;
                const auto port = text.substring(start, end);
                const int index = port.indexOf("lv2:index ");
                if (index < 0)
                    continue;
                const auto symbol = text.substring(at + 12).upToFirstOccurrenceOf("\"", false, false);
                ports[symbol.toStdString()] = (uint32_t) port.substring(index + 10).getIntValue();
            }
        }
        const auto binaries = dir.findChildFiles(juce::File::findFiles, false, "*.so");
        if (! binaries.isEmpty())
            handle = dlopen(binaries[0].getFullPathName().toRawUTF8(), RTLD_NOW | RTLD_LOCAL);
        if (handle != nullptr)
            if (auto entry = (LV2_Descriptor_Function) dlsym(handle, "lv2_descriptor"))
                descriptor = entry(0);
    }
    // The library stays loaded: the framework in it keeps threads and singletons until exit.
    std::string path;
    void* handle = nullptr;
    const LV2_Descriptor* descriptor = nullptr;
    std::map<std::string, uint32_t> ports;
};

Bundle& bundle()
{
    static Bundle b;
    return b;
}

// How a host starts the plug-in: how it declares its largest block (Audacity 3.2 gives its block
// lengths as atom:Int 8 bytes long), whether it promises that bound (lv2file does not), and the
// length of the audio buffers it connects.
struct HostBlocks
{
    enum class Declared
    {
        int4,
        int8,
        long8,
        float4,
        double8,
        nothing,  // options, but none for the block length
        noOptions // no options feature at all
    };
    Declared declared = Declared::int4;
    int64_t maxBlock = kLv2Block;
    bool bounded = true;
    uint32_t bufferFrames = kLv2Block;
    // Where the event buffers start past an 8-byte boundary: Ardour's are aligned to 4 bytes
    // only, and so are the events in them.
    size_t eventOffset = 0;
    // The size the host names for its sequences (bufsz:sequenceSize); 0: its whole event buffer.
    int32_t sequenceSize = 0;
};

// One plug-in instance with every port connected, its event ports as atom sequences.
class Instance
{
public:
    // A host may restore a state before it activates the plug-in (jalv loading a preset as it
    // starts): activateNow false leaves that to activate().
    explicit Instance(UridMap& m, bool activateNow = true, const HostBlocks& blocks = {}) : urids(m)
    {
        auto& b = bundle();
        eventOffset = blocks.eventOffset;
        sequenceSize = blocks.sequenceSize > 0 ? blocks.sequenceSize : (int32_t) (kEventBytes - eventOffset);
        outputCapacity = (uint32_t) (kEventBytes - eventOffset - sizeof(LV2_Atom));
        using Declared = HostBlocks::Declared;
        const auto declare = [&](const char* type, auto value) {
            static_assert(sizeof(value) <= sizeof(blockLength));
            std::memcpy(blockLength, &value, sizeof(value));
            options.push_back({ LV2_OPTIONS_INSTANCE, 0, urids(LV2_BUF_SIZE__maxBlockLength), sizeof(value),
                                urids(type), blockLength });
        };
        switch (blocks.declared)
        {
            case Declared::int4: declare(LV2_ATOM__Int, (int32_t) blocks.maxBlock); break;
            case Declared::int8: declare(LV2_ATOM__Int, (int64_t) blocks.maxBlock); break;
            case Declared::long8: declare(LV2_ATOM__Long, (int64_t) blocks.maxBlock); break;
            case Declared::float4: declare(LV2_ATOM__Float, (float) blocks.maxBlock); break;
            case Declared::double8: declare(LV2_ATOM__Double, (double) blocks.maxBlock); break;
            case Declared::nothing:
            case Declared::noOptions: break;
        }
        options.push_back({ LV2_OPTIONS_INSTANCE, 0, urids(LV2_BUF_SIZE__minBlockLength), sizeof(int32_t),
                            urids(LV2_ATOM__Int), &minBlockLength });
        options.push_back({ LV2_OPTIONS_INSTANCE, 0, urids(LV2_BUF_SIZE__sequenceSize), sizeof(int32_t),
                            urids(LV2_ATOM__Int), &sequenceSize });
        options.push_back({ LV2_OPTIONS_INSTANCE, 0, 0, 0, 0, nullptr });
        mapFeature = { LV2_URID__map, &urids.feature };
        boundedFeature = { LV2_BUF_SIZE__boundedBlockLength, nullptr };
        optionsFeature = { LV2_OPTIONS__options, options.data() };
        std::vector<const LV2_Feature*> features{ &mapFeature };
        if (blocks.bounded)
            features.push_back(&boundedFeature);
        if (blocks.declared != Declared::noOptions)
            features.push_back(&optionsFeature);
        features.push_back(nullptr);
        handle = b.descriptor->instantiate(b.descriptor, kLv2Rate, b.path.c_str(), features.data());
        if (handle == nullptr)
            return;

        for (const auto& [symbol, index] : b.ports)
        {
            if (symbol == "in")
                b.descriptor->connect_port(handle, index, inputBytes());
            else if (symbol == "out")
                b.descriptor->connect_port(handle, index, outputBytes());
            else if (symbol == "latency")
            {
                b.descriptor->connect_port(handle, index, &latency);
                latencyAtConnection = latency;
            }
            else if (symbol == "freeWheeling")
                b.descriptor->connect_port(handle, index, &freeWheeling);
            else if (symbol == "enabled")
                b.descriptor->connect_port(handle, index, &enabled);
            else
            {
                auto& buffer = symbol.rfind("audio_in", 0) == 0 ? audioIn[symbol] : audioOut[symbol];
                buffer.assign(blocks.bufferFrames, 0.0f);
                b.descriptor->connect_port(handle, index, buffer.data());
            }
        }
        if (activateNow)
            activate();
    }

    void activate()
    {
        bundle().descriptor->activate(handle);
        latencyAtActivation = latency;
    }

    ~Instance()
    {
        if (handle == nullptr)
            return;
        bundle().descriptor->deactivate(handle);
        bundle().descriptor->cleanup(handle);
    }

    bool valid() const { return handle != nullptr; }

    // A host's mistakes in its event input, made to the sequence (and the whole buffer after it)
    // as written, just before each block.
    std::function<void(uint8_t* sequence, size_t bufferBytes)> spoilInput;
    // The event input left unconnected (null), or connected again.
    void connectInput(bool connected)
    {
        bundle().descriptor->connect_port(handle, bundle().ports.at("in"), connected ? inputBytes() : nullptr);
    }
    LV2_Handle lv2Handle() const { return handle; }

    // Runs one block with the given messages on the event input; returns the patch:Set answers
    // of the event output, property URI -> value.
    std::map<std::string, float> run(const std::vector<std::function<void(LV2_Atom_Forge&)>>& messages = {},
                                     uint32_t frames = kLv2Block)
    {
        LV2_Atom_Forge forge;
        lv2_atom_forge_init(&forge, &urids.feature);
        lv2_atom_forge_set_buffer(&forge, inputBytes(), kEventBytes - eventOffset);
        LV2_Atom_Forge_Frame sequence;
        lv2_atom_forge_sequence_head(&forge, &sequence, 0);
        for (const auto& write : messages)
        {
            lv2_atom_forge_frame_time(&forge, 0);
            write(forge);
        }
        lv2_atom_forge_pop(&forge, &sequence);
        if (spoilInput)
            spoilInput(inputBytes(), kEventBytes - eventOffset);

        // The output's capacity, as a host hands it over before each block; what lies past it is
        // the host's and is marked to show whether the plug-in wrote there.
        auto* given = outputBytes();
        const auto length = kEventBytes - eventOffset;
        std::fill(given, given + length, kCanary);
        LV2_Atom header{ outputCapacity, urids(LV2_ATOM__Chunk) };
        std::memcpy(given, &header, sizeof(header));

        bundle().descriptor->run(handle, frames);

        // Read where the events lie 8-byte aligned, as the atom helpers below expect.
        if (eventOffset != 0)
            std::memmove(eventsOut.data(), given, length);
        const auto* bytes = reinterpret_cast<const uint8_t*>(eventsOut.data());
        const auto* out = reinterpret_cast<const LV2_Atom_Sequence*>(eventsOut.data());
        const auto end = sizeof(LV2_Atom) + (size_t) outputCapacity;
        wroteBeyondCapacity = std::any_of(bytes + end, bytes + length, [](uint8_t b) { return b != kCanary; });
        std::map<std::string, float> answers;
        answerCounts.clear();
        answerTypes.clear();
        if (out->atom.type != urids(LV2_ATOM__Sequence))
            return answers;
        // Every event whole inside the sequence, and the sequence inside the capacity.
        wellFormed = sizeof(LV2_Atom) + out->atom.size <= end;
        const auto set = urids(LV2_PATCH__Set), property = urids(LV2_PATCH__property), value = urids(LV2_PATCH__value);
        LV2_ATOM_SEQUENCE_FOREACH(out, event)
        {
            const auto eventEnd = reinterpret_cast<const uint8_t*>(&event->body) + sizeof(LV2_Atom) + event->body.size;
            if (eventEnd > bytes + sizeof(LV2_Atom) + out->atom.size)
            {
                wellFormed = false;
                break;
            }
            if (event->body.type != urids(LV2_ATOM__Object))
                continue;
            const auto* object = reinterpret_cast<const LV2_Atom_Object*>(&event->body);
            if (object->body.otype != set)
                continue;
            const LV2_Atom* p = nullptr;
            const LV2_Atom* v = nullptr;
            lv2_atom_object_get(object, property, &p, value, &v, 0);
            if (p == nullptr || v == nullptr || p->type != urids(LV2_ATOM__URID))
                continue;
            const auto uri = uriOf(reinterpret_cast<const LV2_Atom_URID*>(p)->body);
            if (v->type == urids(LV2_ATOM__Float))
                answers[uri] = reinterpret_cast<const LV2_Atom_Float*>(v)->body;
            else if (v->type == urids(LV2_ATOM__Int))
                answers[uri] = (float) reinterpret_cast<const LV2_Atom_Int*>(v)->body;
            else if (v->type == urids(LV2_ATOM__Bool))
                answers[uri] = (float) reinterpret_cast<const LV2_Atom_Bool*>(v)->body;
            else
                continue;
            ++answerCounts[uri];
            answerTypes[uri] = uriOf(v->type);
        }
        return answers;
    }

    // Of the last block: how often each property was answered and the type of its value, and
    // whether the output was whole and stayed inside its capacity.
    std::map<std::string, int> answerCounts;
    std::map<std::string, std::string> answerTypes;
    bool wellFormed = true;
    bool wroteBeyondCapacity = false;
    uint32_t outputCapacity = (uint32_t) (kEventBytes - sizeof(LV2_Atom));

    // A patch:Get for the plug-in: for one property, or for all with none named.
    std::function<void(LV2_Atom_Forge&)> get(const std::string& propertyUri = {})
    {
        return [this, propertyUri](LV2_Atom_Forge& forge) {
            LV2_Atom_Forge_Frame frame;
            lv2_atom_forge_object(&forge, &frame, 0, urids(LV2_PATCH__Get));
            if (! propertyUri.empty())
            {
                lv2_atom_forge_key(&forge, urids(LV2_PATCH__property));
                lv2_atom_forge_urid(&forge, urids(propertyUri.c_str()));
            }
            lv2_atom_forge_pop(&forge, &frame);
        };
    }

    // A patch:Set with a value of the given type (as a host sends it: of the type the
    // description declares, or of the type the host keeps its values in). Qtractor gives its
    // messages the object id 1.
    std::function<void(LV2_Atom_Forge&)> set(const std::string& propertyUri, double v,
                                             const char* type = LV2_ATOM__Float, LV2_URID objectId = 0)
    {
        const std::string valueType = type;
        return [this, propertyUri, v, valueType, objectId](LV2_Atom_Forge& forge) {
            LV2_Atom_Forge_Frame frame;
            lv2_atom_forge_object(&forge, &frame, objectId, urids(LV2_PATCH__Set));
            lv2_atom_forge_key(&forge, urids(LV2_PATCH__property));
            lv2_atom_forge_urid(&forge, urids(propertyUri.c_str()));
            lv2_atom_forge_key(&forge, urids(LV2_PATCH__value));
            if (valueType == LV2_ATOM__Int)
                lv2_atom_forge_int(&forge, (int32_t) v);
            else if (valueType == LV2_ATOM__Long)
                lv2_atom_forge_long(&forge, (int64_t) v);
            else if (valueType == LV2_ATOM__Bool)
                lv2_atom_forge_bool(&forge, v != 0.0);
            else if (valueType == LV2_ATOM__Double)
                lv2_atom_forge_double(&forge, v);
            else
                lv2_atom_forge_float(&forge, (float) v);
            lv2_atom_forge_pop(&forge, &frame);
        };
    }

    // The plug-in's state through the LV2 state interface: saved as a host saves a project, and
    // restored into another instance as a host loads it.
    using Stored = std::map<LV2_URID, std::pair<std::vector<char>, LV2_URID>>;
    Stored save()
    {
        Stored stored;
        auto* state =
            static_cast<const LV2_State_Interface*>(bundle().descriptor->extension_data(LV2_STATE__interface));
        if (state == nullptr)
            return stored;
        state->save(
            handle,
            [](LV2_State_Handle h, uint32_t key, const void* value, size_t size, uint32_t type, uint32_t) {
                auto& s = *static_cast<Stored*>(h);
                s[key] = { std::vector<char>(static_cast<const char*>(value), static_cast<const char*>(value) + size),
                           type };
                return (LV2_State_Status) LV2_STATE_SUCCESS;
            },
            &stored, LV2_STATE_IS_POD | LV2_STATE_IS_PORTABLE, nullptr);
        return stored;
    }

    bool restore(Stored& stored)
    {
        auto* state =
            static_cast<const LV2_State_Interface*>(bundle().descriptor->extension_data(LV2_STATE__interface));
        return state != nullptr
               && state->restore(
                      handle,
                      [](LV2_State_Handle h, uint32_t key, size_t* size, uint32_t* type,
                         uint32_t* flags) -> const void* {
                          auto& s = *static_cast<Stored*>(h);
                          const auto found = s.find(key);
                          if (found == s.end())
                              return nullptr;
                          *size = found->second.first.size();
                          *type = found->second.second;
                          *flags = LV2_STATE_IS_POD | LV2_STATE_IS_PORTABLE;
                          return found->second.first.data();
                      },
                      &stored, 0, nullptr)
                      == LV2_STATE_SUCCESS;
    }

private:
    std::string uriOf(LV2_URID id) const { return urids.uriOf(id); }

    uint8_t* inputBytes() { return reinterpret_cast<uint8_t*>(eventsIn.data()) + eventOffset; }
    uint8_t* outputBytes() { return reinterpret_cast<uint8_t*>(eventsOut.data()) + eventOffset; }

    UridMap& urids;
    size_t eventOffset = 0;
    alignas(8) unsigned char blockLength[8] = {};
    int32_t minBlockLength = 1, sequenceSize = 0;
    std::vector<LV2_Options_Option> options;
    LV2_Feature mapFeature{}, boundedFeature{}, optionsFeature{};
    LV2_Handle handle = nullptr;
    // 64-bit aligned, as atoms are.
    std::vector<uint64_t> eventsIn = std::vector<uint64_t>(kEventBytes / 8);
    std::vector<uint64_t> eventsOut = std::vector<uint64_t>(kEventBytes / 8);

public:
    // The audio ports' buffers by symbol ("audio_in_1"), and the latency port as the host reads it:
    // now, right after it was connected and right after activation. Before anything was written
    // there it holds -1.
    std::map<std::string, std::vector<float>> audioIn, audioOut;
    float latency = -1.0f, latencyAtConnection = -1.0f, latencyAtActivation = -1.0f;

    // One block's input in both input ports: signal(frame, channel) from frame `at` on.
    void feed(float (*signal)(size_t, size_t), size_t at, uint32_t frames)
    {
        for (size_t c = 0; c < 2; ++c)
        {
            auto& in = audioIn["audio_in_" + std::to_string(c + 1)];
            for (uint32_t i = 0; i < frames; ++i)
                in[i] = signal(at + i, c);
        }
    }
    // An output port's buffer by channel (0, 1): the last block's samples at its start.
    const std::vector<float>& output(size_t channel) { return audioOut["audio_out_" + std::to_string(channel + 1)]; }
    float freeWheeling = 0.0f, enabled = 1.0f;
};

// The plug-in's parameters as the description lists them (every lv2:Parameter of the plug-in).
std::vector<std::string> describedParameters()
{
    std::vector<std::string> uris;
    for (const auto& ttl : juce::File(ORV_LV2_BUNDLE).findChildFiles(juce::File::findFiles, false, "*.ttl"))
    {
        const auto text = ttl.loadFileAsString();
        for (int at = text.indexOf("\nplug:"); at >= 0; at = text.indexOf(at + 1, "\nplug:"))
        {
            const auto line = text.substring(at + 1).upToFirstOccurrenceOf("\n", false, false);
            const auto next = text.substring(at + 1 + line.length() + 1).upToFirstOccurrenceOf("\n", false, false);
            if (next.trim() == "a lv2:Parameter ;")
                uris.push_back(std::string(kPluginUri) + ":"
                               + line.fromFirstOccurrenceOf("plug:", false, false).trim().toStdString());
        }
    }
    return uris;
}

// The statement describing each parameter, by its URI (the lines from "plug:..." to its end).
std::map<std::string, std::string> describedStatements()
{
    std::map<std::string, std::string> statements;
    for (const auto& ttl : juce::File(ORV_LV2_BUNDLE).findChildFiles(juce::File::findFiles, false, "*.ttl"))
    {
        const auto text = ttl.loadFileAsString();
        for (int at = text.indexOf("\nplug:"); at >= 0; at = text.indexOf(at + 1, "\nplug:"))
        {
            const auto statement = text.substring(at + 1).upToFirstOccurrenceOf(" .\n", false, false);
            if (! statement.contains("\ta lv2:Parameter ;"))
                continue;
            const auto name =
                statement.upToFirstOccurrenceOf("\n", false, false).fromFirstOccurrenceOf("plug:", false, false);
            statements[std::string(kPluginUri) + ":" + name.trim().toStdString()] = statement.toStdString();
        }
    }
    return statements;
}

// The URI of the parameter a host shows with the given name.
std::string uriLabelled(const std::string& label)
{
    for (const auto& [uri, statement] : describedStatements())
        if (juce::String(statement).contains("rdfs:label \"" + juce::String(label) + "\" ;"))
            return uri;
    return {};
}

// The type of value the description declares for a parameter (LV2_ATOM__Int, __Bool or __Float).
const char* declaredType(const std::string& uri)
{
    const juce::String statement(describedStatements()[uri]);
    if (statement.contains("rdfs:range atom:Int"))
        return LV2_ATOM__Int;
    if (statement.contains("rdfs:range atom:Bool"))
        return LV2_ATOM__Bool;
    return LV2_ATOM__Float;
}

// The literal a statement gives a property ("lv2:default" -> "true"), or empty.
std::string literalOf(const std::string& statement, const std::string& property)
{
    const juce::String text(statement);
    const auto key = "\t" + juce::String(property) + " ";
    if (! text.contains(key))
        return {};
    return text.fromFirstOccurrenceOf(key, false, false).upToFirstOccurrenceOf(" ;", false, false).trim().toStdString();
}

// A switch as Qtractor's generic controls and automation lanes read an atom:Bool property:
// minimum and maximum as booleans (a number counts as false), every value it shows, takes from a
// click or plays from a lane kept inside that range.
struct QtractorSwitch
{
    explicit QtractorSwitch(const std::string& statement)
    {
        const auto asBool = [&](const char* property, float missing) {
            const auto literal = literalOf(statement, property);
            return literal.empty() ? missing : (literal == "true" ? 1.0f : 0.0f);
        };
        minimum = asBool("lv2:minimum", 0.0f);
        maximum = asBool("lv2:maximum", 1.0f);
    }
    float keep(float v) const { return std::min(maximum, std::max(minimum, v)); }
    float minimum = 0, maximum = 1;
};

class RawLv2Host : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_NE(bundle().descriptor, nullptr) << "cannot load the binary of " << ORV_LV2_BUNDLE << ": " << dlerror();
        ASSERT_EQ(std::string(bundle().descriptor->URI), kPluginUri);
        parameters = describedParameters();
        ASSERT_EQ(parameters.size(), 81u);
    }
    UridMap urids;
    std::vector<std::string> parameters;
};

TEST_F(RawLv2Host, EveryParameterIsAnsweredWithItsCurrentValueAlsoAfterARestore)
{
    Instance first(urids);
    ASSERT_TRUE(first.valid());

    // A new instance tells the host every value with its first block, unasked: a host's copy
    // starts from the description's defaults, which not every host reads as written (Qtractor
    // reads a switch's default only as a boolean, the description's is a number).
    auto defaults = first.run();
    ASSERT_EQ(defaults.size(), parameters.size());
    EXPECT_TRUE(first.run().empty()) << "tells once, not on every block";
    // The host's first question (jalv's, once its window is up) adds nothing the host already
    // has; a later one is answered in full.
    for (int block = 0; block < 12; ++block)
        first.run();
    EXPECT_TRUE(first.run({ first.get() }).empty()) << "the first question repeated values the host has";
    EXPECT_EQ(first.run({ first.get() }), defaults);

    // The host moves a third of the parameters; the next answers carry the new values.
    std::map<std::string, float> moved;
    std::vector<std::function<void(LV2_Atom_Forge&)>> sets;
    for (size_t i = 0; i < parameters.size(); i += 3)
    {
        const auto& uri = parameters[i];
        // Away from the default: inside the normalised range, or the next choice (the first for
        // the last one), sent as the type the description declares.
        const auto* type = declaredType(uri);
        if (type == std::string(LV2_ATOM__Float))
            moved[uri] = defaults[uri] < 0.5f ? 0.75f : 0.25f;
        else
            moved[uri] = defaults[uri] < 0.5f ? 1.0f : 0.0f;
        sets.push_back(first.set(uri, moved[uri], type));
    }
    first.run(sets);
    const auto current = first.run({ first.get() });
    ASSERT_EQ(current.size(), parameters.size());
    int changed = 0;
    for (const auto& [uri, value] : moved)
    {
        // A stepped parameter takes the step nearest the value sent.
        changed += current.at(uri) != defaults[uri] ? 1 : 0;
        EXPECT_NEAR(current.at(uri), value, 0.5f) << uri;
    }
    EXPECT_GE(changed, (int) moved.size() - 2) << "hardly any value moved";

    // One property asked for, one answered.
    const auto one = first.run({ first.get(parameters[3]) });
    ASSERT_EQ(one.size(), 1u);
    EXPECT_EQ(one.begin()->first, parameters[3]);
    EXPECT_EQ(one.begin()->second, current.at(parameters[3]));

    // Saved and restored into a fresh instance, as a host loads a preset or reopens a project,
    // in each order hosts make their calls in. Every value the restore moved reaches the host with
    // the first block, once; the host's first question after the restore, whenever it comes, adds
    // nothing the host already has, and any later question is answered in full.
    auto stored = first.save();
    ASSERT_FALSE(stored.empty());
    struct HostOrder
    {
        const char* name;
        bool askedBeforeRestore, restoredBeforeActivating;
        int blocksBeforeAsking; // -1: not within the blocks watched
    };
    const HostOrder orders[] = {
        { "asks with the first block after the restore (jalv's preset menu)", true, false, 0 },
        { "asks with the second block", true, false, 1 },
        { "asks a while later", true, false, 12 },
        { "asks only long after (a host opening its controls for a project it loaded)", true, false, -1 },
        { "restores before activating, asks once its window is up (jalv loading a preset as it starts)", false, true,
          12 },
        { "restores before activating, asks long after", false, true, -1 },
    };
    for (const auto& order : orders)
    {
        SCOPED_TRACE(order.name);
        Instance second(urids, ! order.restoredBeforeActivating);
        ASSERT_TRUE(second.valid());
        std::map<std::string, float> initial;
        if (order.askedBeforeRestore)
        {
            initial = second.run({ second.get() });
            ASSERT_EQ(initial.size(), parameters.size());
        }
        ASSERT_TRUE(second.restore(stored));
        if (order.restoredBeforeActivating)
            second.activate();
        std::map<std::string, float> told = initial;
        std::map<std::string, int> times;
        for (int block = 0; block < 20; ++block)
        {
            // The plug-in's own notices of the restored values come later, from its message
            // thread: they must not reach the host a second time.
            std::this_thread::sleep_for(std::chrono::milliseconds(3));
            std::vector<std::function<void(LV2_Atom_Forge&)>> ask;
            if (block == order.blocksBeforeAsking)
                ask.push_back(second.get());
            for (const auto& [uri, value] : second.run(ask))
            {
                told[uri] = value;
                ++times[uri];
            }
            if (block == 1)
            {
                for (const auto& uri : parameters)
                {
                    ASSERT_EQ(told.count(uri), 1u) << uri << " not told within two blocks";
                    EXPECT_EQ(told.at(uri), current.at(uri)) << uri << " not there within two blocks";
                }
            }
        }
        int restoredChanges = 0;
        for (const auto& uri : parameters)
        {
            EXPECT_EQ(told.at(uri), current.at(uri)) << uri;
            const int changed = initial.count(uri) == 0 || current.at(uri) != initial.at(uri) ? 1 : 0;
            restoredChanges += changed;
            EXPECT_EQ(times[uri], changed) << uri;
        }
        EXPECT_GE(restoredChanges, 20);
        if (order.blocksBeforeAsking < 0)
        {
            EXPECT_TRUE(second.run({ second.get() }).empty()) << "the first question, long after, repeated values";
        }
        EXPECT_EQ(second.run({ second.get() }).size(), parameters.size()) << "a further question was not answered";
    }
}

// The plug-in's window embedded in a host's window through the LV2 UI entry points: every size
// the window takes is told to the host through the resize feature, also when it shrinks, and a
// host that makes its own window larger does not stretch the window.
TEST_F(RawLv2Host, TheEmbeddedWindowTellsTheHostEachSizeAlsoWhenItShrinks)
{
    Display* display = XOpenDisplay(nullptr);
    if (display == nullptr)
        ORV_LEAVE_WITHOUT_DISPLAY("no display");
    auto uiEntry = (LV2UI_DescriptorFunction) dlsym(bundle().handle, "lv2ui_descriptor");
    ASSERT_NE(uiEntry, nullptr);
    const LV2UI_Descriptor* ui = uiEntry(0);
    ASSERT_NE(ui, nullptr);

    Instance p(urids);
    ASSERT_TRUE(p.valid());
    const std::string showDisplay = std::string(kPluginUri) + ":showFreqMagnitudeParam";
    p.run({ p.set(showDisplay, 1.0f) });

    const Window parent = XCreateSimpleWindow(display, DefaultRootWindow(display), 0, 0, 1600, 1100, 0, 0, 0);
    XMapWindow(display, parent);
    XSync(display, False);

    struct Told
    {
        std::vector<std::pair<int, int>> sizes;
    } told;
    LV2UI_Resize resize{ &told, [](LV2UI_Feature_Handle h, int w, int hh) {
                            static_cast<Told*>(h)->sizes.push_back({ w, hh });
                            return 0;
                        } };
    LV2_Feature instanceFeature{ LV2_INSTANCE_ACCESS_URI, p.lv2Handle() };
    LV2_Feature parentFeature{ LV2_UI__parent, reinterpret_cast<void*>(parent) };
    LV2_Feature resizeFeature{ LV2_UI__resize, &resize };
    LV2_Feature mapFeature{ LV2_URID__map, &urids.feature };
    const LV2_Feature* features[] = { &instanceFeature, &parentFeature, &resizeFeature, &mapFeature, nullptr };
    LV2UI_Widget widget = nullptr;
    auto writeNothing = [](LV2UI_Controller, uint32_t, uint32_t, uint32_t, const void*) {};
    LV2UI_Handle window =
        ui->instantiate(ui, kPluginUri, bundle().path.c_str(), writeNothing, nullptr, &widget, features);
    ASSERT_NE(window, nullptr);
    auto* idle = static_cast<const LV2UI_Idle_Interface*>(ui->extension_data(LV2_UI__idleInterface));
    auto* hostResize = static_cast<const LV2UI_Resize*>(ui->extension_data(LV2_UI__resize));
    ASSERT_NE(idle, nullptr);
    // The host's loop: the window's events run in its idle calls, the plug-in's blocks beside.
    const auto runFor = [&](int ms, const std::function<bool()>& done) {
        const auto until = juce::Time::getMillisecondCounter() + (juce::uint32) ms;
        while (juce::Time::getMillisecondCounter() < until && ! done())
        {
            idle->idle(window);
            p.run();
            juce::Thread::sleep(10);
        }
        return done();
    };

    const auto last = [&] { return told.sizes.empty() ? std::pair<int, int>() : told.sizes.back(); };
    const auto text = [](std::pair<int, int> size) {
        return std::to_string(size.first) + "x" + std::to_string(size.second);
    };
    EXPECT_TRUE(runFor(3000, [&] { return last() == std::pair<int, int>(920, 626); }))
        << "told " << text(last()) << " for the window with its display";

    // The display hidden by the host: the window shrinks, and says so.
    p.run({ p.set(showDisplay, 0.0f) });
    EXPECT_TRUE(runFor(3000, [&] { return last() == std::pair<int, int>(920, 359); }))
        << "told " << text(last()) << " once the display was hidden";

    // The host makes its window larger: the window keeps its size and asks for nothing else.
    const auto count = told.sizes.size();
    if (hostResize != nullptr)
        hostResize->ui_resize(window, 1380, 563);
    runFor(800, [] { return false; });
    EXPECT_EQ(told.sizes.size(), count);
    // Beside the window, in the room the host added, nothing of it is drawn: the header's
    // buttons stay over the content instead of moving to the far edge.
    XSync(display, False);
    int drawnBeside = 0;
    if (auto* image =
            XGetImage(display, (Window) reinterpret_cast<uintptr_t>(widget), 930, 0, 440, 60, AllPlanes, ZPixmap))
    {
        for (int y = 0; y < image->height; ++y)
            for (int x = 0; x < image->width; ++x)
                drawnBeside += (XGetPixel(image, x, y) & 0xffffff) != 0 ? 1 : 0;
        XDestroyImage(image);
    }
    else
        ADD_FAILURE() << "cannot read the window's pixels";
    EXPECT_EQ(drawnBeside, 0);
    p.run({ p.set(showDisplay, 1.0f) });
    EXPECT_TRUE(runFor(3000, [&] { return last() == std::pair<int, int>(920, 626); }))
        << "told " << text(last()) << " once the display was shown again";

    ui->cleanup(window);
    XDestroyWindow(display, parent);
    XCloseDisplay(display);
}

// A value set in a host's generic controls (Ardour's: one patch:Set with no subject, of the type
// the description declares) moves that parameter alone, and the plug-in tells nothing back the
// host already has, then or once its own notices of the change have come.
TEST_F(RawLv2Host, OneValueSetByTheHostMovesThatParameterAlone)
{
    Instance instance(urids);
    ASSERT_TRUE(instance.valid());
    auto before = instance.run({ instance.get() });
    ASSERT_EQ(before.size(), parameters.size());
    const std::pair<const char*, float> cases[] = {
        { "Band 2 Gain", 0.8f }, { "Band 3 Q", 4.0f }, { "Band 5 Active", 0.0f }, { "Quality", 3.0f }
    };
    for (const auto& [label, value] : cases)
    {
        SCOPED_TRACE(label);
        const auto uri = uriLabelled(label);
        ASSERT_FALSE(uri.empty());
        ASSERT_NE(before.at(uri), value);
        EXPECT_TRUE(instance.run({ instance.set(uri, value, declaredType(uri)) }).empty());
        for (int block = 0; block < 5; ++block)
        {
            std::this_thread::sleep_for(std::chrono::milliseconds(3));
            EXPECT_TRUE(instance.run().empty()) << "told back after " << block + 1 << " blocks";
        }
        const auto after = instance.run({ instance.get() });
        ASSERT_EQ(after.size(), parameters.size());
        EXPECT_NEAR(after.at(uri), value, 1e-6f);
        for (const auto& other : parameters)
            if (other != uri)
            {
                EXPECT_EQ(after.at(other), before.at(other)) << other << " moved too";
            }
        before = after;
    }
}

// A patch:Get addressed to another subject, or for a property the plug-in does not have, is
// not the plug-in's to answer.
TEST_F(RawLv2Host, QuestionsForOthersGoUnanswered)
{
    Instance p(urids);
    ASSERT_TRUE(p.valid());
    p.run();
    const auto otherSubject = [&](LV2_Atom_Forge& forge) {
        LV2_Atom_Forge_Frame frame;
        lv2_atom_forge_object(&forge, &frame, 0, urids(LV2_PATCH__Get));
        lv2_atom_forge_key(&forge, urids(LV2_PATCH__subject));
        lv2_atom_forge_urid(&forge, urids("urn:example:another-plugin"));
        lv2_atom_forge_pop(&forge, &frame);
    };
    EXPECT_TRUE(p.run({ otherSubject }).empty());
    EXPECT_TRUE(p.run({ p.get(std::string(kPluginUri) + ":noSuchParameter") }).empty());
}
} // namespace

// Choices and switches are whole numbers for the host: declared as integers with a named value
// for each choice (switches as toggles), sent and taken as such, so a host automates them step
// by step instead of through every value in between. Continuous values stay floats.
TEST_F(RawLv2Host, ChoicesAndSwitchesAreWholeNumbersOfTheirDeclaredTypes)
{
    struct Case
    {
        const char* label;
        const char* range;
        const char* properties;
        std::vector<const char*> valueNames;
    };
    const Case cases[] = {
        { "Quality", "atom:Int", "lv2:enumeration ;", { "Precise", "Insane", "Eco", "Live" } },
        { "Mixed Phase", "atom:Int", "lv2:enumeration ;", { "Off", "Pan", "Width", "Pan+Width" } },
        { "Fixed Latency Mode", "atom:Bool", "lv2:enumeration ;", {} },
        { "Band 1 Active", "atom:Bool", "lv2:enumeration ;", {} },
        { "Band 1 Freq", "atom:Float", nullptr, {} },
    };
    const auto statements = describedStatements();
    Instance instance(urids);
    ASSERT_TRUE(instance.valid());
    const auto values = instance.run({ instance.get() });
    const auto types = instance.answerTypes;
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.label);
        const auto uri = uriLabelled(c.label);
        ASSERT_FALSE(uri.empty());
        const juce::String statement(statements.at(uri));
        EXPECT_TRUE(statement.contains(juce::String("rdfs:range ") + c.range)) << statement;
        if (c.properties == nullptr)
        {
            EXPECT_FALSE(statement.contains("lv2:integer")) << statement;
            EXPECT_EQ(types.at(uri), LV2_ATOM__Float);
            continue;
        }
        EXPECT_TRUE(statement.contains(juce::String("lv2:portProperty ") + c.properties)) << statement;
        const int last = c.valueNames.empty() ? 1 : (int) c.valueNames.size() - 1;
        for (size_t i = 0; i < c.valueNames.size(); ++i)
            EXPECT_TRUE(statement.contains("rdfs:label \"" + juce::String(c.valueNames[i]) + "\" ;\n\t\trdf:value "
                                           + juce::String((int) i) + " ;"))
                << c.valueNames[i];
        EXPECT_EQ(types.at(uri), c.range == std::string("atom:Int") ? LV2_ATOM__Int : LV2_ATOM__Bool);

        // The host sets the last step (or the other state of a switch) as a whole number; the
        // plug-in takes it and answers it back as one.
        const float wanted = values.at(uri) == (float) last ? 0.0f : (float) last;
        instance.run({ instance.set(uri, wanted, declaredType(uri)) });
        const auto answer = instance.run({ instance.get(uri) });
        ASSERT_EQ(answer.count(uri), 1u);
        EXPECT_EQ(answer.at(uri), wanted);
    }

    // Every parameter with named values is such a list: whole numbers from 0, each named, and
    // every other parameter a float.
    int choices = 0, switches = 0;
    for (const auto& [uri, text] : statements)
    {
        SCOPED_TRACE(uri);
        const juce::String statement(text);
        int points = 0;
        while (statement.contains("rdf:value " + juce::String(points) + " ;"))
            ++points;
        if (! statement.contains("lv2:scalePoint"))
        {
            EXPECT_TRUE(statement.contains("rdfs:range atom:Float")) << statement;
            continue;
        }
        EXPECT_GE(points, 2) << statement;
        EXPECT_TRUE(statement.contains("lv2:portProperty lv2:enumeration ;")) << statement;
        // Limits written as the range says: booleans for a switch, whole numbers for a choice.
        // The default, the value a new instance starts at, is a whole number for both.
        const bool isSwitch = statement.contains("rdfs:range atom:Bool");
        EXPECT_TRUE(isSwitch || statement.contains("rdfs:range atom:Int")) << statement;
        const auto literal = [&](float v) {
            return isSwitch ? std::string(v != 0.0f ? "true" : "false") : std::to_string((int) v);
        };
        EXPECT_EQ(literalOf(text, "lv2:minimum"), literal(0.0f));
        EXPECT_EQ(literalOf(text, "lv2:maximum"), literal((float) points - 1));
        EXPECT_EQ(literalOf(text, "lv2:default"), std::to_string((int) values.at(uri)));
        choices += isSwitch ? 0 : 1;
        switches += isSwitch ? 1 : 0;
    }
    EXPECT_GE(choices, 16);
    EXPECT_EQ(switches, 27);
}

// A switch as Qtractor sees it: its dialog shows the plug-in's value, a click turns it on and
// off, and an automation lane moves it. Whatever numeric type a host sends it in (Qtractor's
// boolean, another host's number of the type it keeps its values in), the switch takes it; a
// value that is not a number leaves it alone.
TEST_F(RawLv2Host, SwitchesReadAsBooleansAndTakeEveryValueTypeAHostSends)
{
    const auto statements = describedStatements();
    Instance instance(urids);
    ASSERT_TRUE(instance.valid());
    const auto initial = instance.run({ instance.get() });
    ASSERT_EQ(initial.size(), parameters.size());
    const auto answerOf = [&](const std::string& uri) {
        const auto answer = instance.run({ instance.get(uri) });
        return answer.count(uri) != 0 ? answer.at(uri) : -1.0f;
    };

    int switches = 0;
    for (const auto& [uri, statement] : statements)
    {
        if (declaredType(uri) != std::string(LV2_ATOM__Bool))
            continue;
        ++switches;
        SCOPED_TRACE(uri);
        const QtractorSwitch host(statement);
        EXPECT_EQ(host.minimum, 0.0f);
        EXPECT_EQ(host.maximum, 1.0f);
        // The dialog shows the answer as the host keeps it; each click sends the other state.
        EXPECT_EQ(host.keep(initial.at(uri)), initial.at(uri));
        for (const float clicked : { 1.0f - initial.at(uri), initial.at(uri) })
        {
            instance.run({ instance.set(uri, host.keep(clicked), LV2_ATOM__Bool, 1) });
            EXPECT_EQ(answerOf(uri), clicked) << "a click";
        }
    }
    EXPECT_EQ(switches, 27);

    // A lane on Band 1 Active, as Qtractor plays it: each point kept in the range, sent as a boolean.
    const auto band1 = uriLabelled("Band 1 Active");
    ASSERT_FALSE(band1.empty());
    const QtractorSwitch lane(statements.at(band1));
    for (const float point : { 0.0f, 1.0f, 0.0f, 1.0f })
    {
        instance.run({ instance.set(band1, lane.keep(point), LV2_ATOM__Bool, 1) });
        EXPECT_EQ(answerOf(band1), point) << "lane point " << point;
    }

    // Every numeric type, both ways, and what is not a number.
    struct Sent
    {
        const char* type;
        double value;
        float expected; // -1: the switch keeps its value
    };
    const Sent sent[] = {
        { LV2_ATOM__Bool, 0, 0 },
        { LV2_ATOM__Bool, 1, 1 },
        { LV2_ATOM__Int, 0, 0 },
        { LV2_ATOM__Int, 1, 1 },
        { LV2_ATOM__Long, 0, 0 },
        { LV2_ATOM__Long, 1, 1 },
        { LV2_ATOM__Float, 0, 0 },
        { LV2_ATOM__Float, 1, 1 },
        { LV2_ATOM__Double, 0, 0 },
        { LV2_ATOM__Double, 1, 1 },
        { LV2_ATOM__Float, std::nan(""), -1 },
        { LV2_ATOM__Double, 0, 0 },
        { LV2_ATOM__Double, std::numeric_limits<double>::infinity(), -1 },
    };
    float current = answerOf(band1);
    for (const auto& s : sent)
    {
        SCOPED_TRACE(std::string(s.type) + " " + std::to_string(s.value));
        instance.run({ instance.set(band1, s.value, s.type) });
        current = s.expected < 0 ? current : s.expected;
        EXPECT_EQ(answerOf(band1), current);
    }
}

// Ardour hands its event buffers aligned to 4 bytes only, and so the events in them, whose
// header holds an 8-byte time. Every event is read where it lies (the sanitizers' tree checks the
// alignment of every read): values of the 8-byte types, a question and the host's position in one
// block, the answers written into an output aligned the same way.
TEST_F(RawLv2Host, ReadsAndWritesEventsInBuffersAlignedToFourBytes)
{
    HostBlocks ardour;
    ardour.eventOffset = 4;
    Instance instance(urids, true, ardour);
    ASSERT_TRUE(instance.valid());
    const auto initial = instance.run({ instance.get() });
    ASSERT_EQ(initial.size(), parameters.size());
    EXPECT_TRUE(instance.wellFormed);

    const auto active = uriLabelled("Band 1 Active"), quality = uriLabelled("Quality"),
               gain = uriLabelled("Output Gain");
    ASSERT_FALSE(active.empty() || quality.empty() || gain.empty());
    const float flipped = 1.0f - initial.at(active);
    const float wantedGain = initial.at(gain) == 1.0f ? 0.5f : 1.0f;
    const auto position = [&](LV2_Atom_Forge& forge) {
        LV2_Atom_Forge_Frame frame;
        lv2_atom_forge_object(&forge, &frame, 0, urids(LV2_TIME__Position));
        lv2_atom_forge_key(&forge, urids(LV2_TIME__frame));
        lv2_atom_forge_long(&forge, 48000);
        lv2_atom_forge_key(&forge, urids(LV2_TIME__beat));
        lv2_atom_forge_double(&forge, 2.5);
        lv2_atom_forge_key(&forge, urids(LV2_TIME__speed));
        lv2_atom_forge_float(&forge, 1.0f);
        lv2_atom_forge_pop(&forge, &frame);
    };
    instance.run({ instance.set(active, flipped, LV2_ATOM__Long), instance.set(quality, 2.0, LV2_ATOM__Double),
                   position, instance.set(gain, wantedGain, LV2_ATOM__Double) });
    instance.run();
    const auto answers = instance.run({ instance.get() });
    EXPECT_TRUE(instance.wellFormed);
    EXPECT_FALSE(instance.wroteBeyondCapacity);
    ASSERT_EQ(answers.size(), parameters.size());
    EXPECT_EQ(answers.at(active), flipped);
    EXPECT_EQ(answers.at(quality), 2.0f);
    EXPECT_NEAR(answers.at(gain), wantedGain, 1.0e-6f);
}

// A host's event input is read as empty or up to its last whole event however its sizes are
// wrong, never past the sequence nor past the buffer the host named (the sanitizers' tree checks
// every read): a sequence too short for its own body header, an event cut by the sequence's end
// or claiming more than there is, a sequence claiming more than the host's buffer holds, and the
// input left unconnected. Each row sends two values in one block and finds out which were taken;
// in buffers aligned to 8 bytes and to 4 (Ardour's).
TEST_F(RawLv2Host, MalformedEventInputsReadAsEmptyOrUpToTheirLastWholeEvent)
{
    constexpr int32_t kNamedSize = (int32_t) kEventBytes / 2; // well above the port's minimum size
    const auto setU32 = [](uint8_t* at, uint32_t value) { std::memcpy(at, &value, sizeof(value)); };
    const auto getU32 = [](const uint8_t* at) {
        uint32_t value = 0;
        std::memcpy(&value, at, sizeof(value));
        return value;
    };
    // Both events as the forge wrote them: the first right after the sequence's headers.
    constexpr size_t kFirst = 16;
    const auto eventLength = [&](const uint8_t* event) { return 16 + ((getU32(event + 8) + 7u) & ~7u); };
    const auto secondAt = [&](const uint8_t* sequence) { return kFirst + eventLength(sequence + kFirst); };
    const auto sizeTo = [&](uint32_t size) { return [=](uint8_t* sequence, size_t) { setU32(sequence, size); }; };
    // Moves the second event to the given offset, an event of no type the plug-in knows filling the
    // gap; returns where the moved event ends.
    const auto moveSecondTo = [&](uint8_t* sequence, size_t moved) {
        const auto second = secondAt(sequence);
        const auto length = eventLength(sequence + second);
        std::memmove(sequence + moved, sequence + second, length);
        std::memset(sequence + second, 0, 16);
        setU32(sequence + second + 8, (uint32_t) (moved - second - 16));
        return moved + length;
    };

    struct Row
    {
        const char* what;
        std::function<void(uint8_t*, size_t)> spoil;
        bool connected, firstTaken, secondTaken;
    };
    const Row rows[] = {
        { "well formed", nullptr, true, true, true },
        { "size 0", sizeTo(0), true, false, false },
        { "size 4", sizeTo(4), true, false, false },
        { "size 7", sizeTo(7), true, false, false },
        { "size 8: the body header alone", sizeTo(8), true, false, false },
        { "the second event's header cut by the sequence's end",
          // The size counts from the end of the sequence's own 8-byte header: 8 bytes of the event.
          [&](uint8_t* sequence, size_t) { setU32(sequence, (uint32_t) secondAt(sequence)); }, true, true, false },
        { "the second event's body cut by the sequence's end",
          [&](uint8_t* sequence, size_t) {
              const auto second = secondAt(sequence);
              setU32(sequence, (uint32_t) (second + 16 + getU32(sequence + second + 8) - 4 - 8));
          },
          true, true, false },
        { "the second event's size past everything",
          [&](uint8_t* sequence, size_t) { setU32(sequence + secondAt(sequence) + 8, 0xfffffff0u); }, true, true,
          false },
        { "the sequence's size past the buffer the host named, its second event across that end",
          [&](uint8_t* sequence, size_t bufferBytes) {
              ASSERT_LT(moveSecondTo(sequence, (size_t) kNamedSize - 16), bufferBytes);
              setU32(sequence, 0xfffffff0u);
          },
          true, true, false },
        { "the input unconnected", nullptr, false, false, false },
    };

    for (const size_t offset : { size_t(0), size_t(4) })
    {
        SCOPED_TRACE("event buffers " + std::to_string(offset) + " bytes past an 8-byte boundary");
        HostBlocks blocks;
        blocks.eventOffset = offset;
        blocks.sequenceSize = kNamedSize;
        Instance instance(urids, true, blocks);
        ASSERT_TRUE(instance.valid());
        auto values = instance.run({ instance.get() });
        ASSERT_EQ(values.size(), parameters.size());
        const auto first = uriLabelled("Band 1 Active"), second = uriLabelled("Band 5 Active");
        ASSERT_FALSE(first.empty() || second.empty());
        for (const auto& row : rows)
        {
            SCOPED_TRACE(row.what);
            const float firstWanted = 1.0f - values.at(first), secondWanted = 1.0f - values.at(second);
            instance.spoilInput = row.spoil;
            instance.connectInput(row.connected);
            instance.run({ instance.set(first, firstWanted, declaredType(first)),
                           instance.set(second, secondWanted, declaredType(second)) });
            instance.spoilInput = nullptr;
            instance.connectInput(true);
            const auto answers = instance.run({ instance.get(first), instance.get(second) });
            ASSERT_EQ(answers.count(first) + answers.count(second), 2u);
            EXPECT_EQ(answers.at(first) == firstWanted, row.firstTaken);
            EXPECT_EQ(answers.at(second) == secondWanted, row.secondTaken);
            values[first] = answers.at(first);
            values[second] = answers.at(second);
        }
    }

    // jalv names its MIDI buffers' size (1,024 bytes unless JACK gives another) and gives a port
    // that asks for more (rsz:minimumSize) that much: a sequence past the size named but inside
    // the port's minimum is the host's own and read whole.
    HostBlocks jalv;
    jalv.sequenceSize = 1024;
    Instance instance(urids, true, jalv);
    ASSERT_TRUE(instance.valid());
    const auto values = instance.run({ instance.get() });
    ASSERT_EQ(values.size(), parameters.size());
    const auto uri = uriLabelled("Band 5 Active");
    const float wanted = 1.0f - values.at(uri);
    instance.spoilInput = [&](uint8_t* sequence, size_t) {
        setU32(sequence, (uint32_t) (moveSecondTo(sequence, 4096) - 8));
    };
    instance.run({ instance.get(), instance.set(uri, wanted, declaredType(uri)) });
    instance.spoilInput = nullptr;
    EXPECT_EQ(instance.run({ instance.get(uri) }).at(uri), wanted);
}

// A state may hold values under the parameters' own URIs, of whichever type the program that
// wrote it chose (a preset written by hand, another host's state library): a restore takes each
// one, on top of the plug-in's own state when both are there.
TEST_F(RawLv2Host, ARestoreTakesValuesStoredUnderTheParametersOfEveryType)
{
    Instance source(urids);
    ASSERT_TRUE(source.valid());
    const auto defaults = source.run({ source.get() });
    ASSERT_EQ(defaults.size(), parameters.size());
    const auto ownState = source.save();
    ASSERT_FALSE(ownState.empty());

    const auto bytesOf = [](const auto& v) {
        return std::vector<char>(reinterpret_cast<const char*>(&v), reinterpret_cast<const char*>(&v) + sizeof(v));
    };
    struct Stored
    {
        const char* label;
        const char* type;
        std::vector<char> bytes;
        float expected; // -1: stays at its default
    };
    const auto flipped = [&](const char* label) { return 1.0f - defaults.at(uriLabelled(label)); };
    const std::vector<Stored> table = {
        { "Band 1 Active", LV2_ATOM__Bool, bytesOf((int32_t) flipped("Band 1 Active")), flipped("Band 1 Active") },
        { "Band 2 Active", LV2_ATOM__Int, bytesOf((int32_t) flipped("Band 2 Active")), flipped("Band 2 Active") },
        { "LP Active", LV2_ATOM__Long, bytesOf((int64_t) flipped("LP Active")), flipped("LP Active") },
        { "Auto Gain", LV2_ATOM__Float, bytesOf(flipped("Auto Gain")), flipped("Auto Gain") },
        { "Fixed Latency Mode", LV2_ATOM__Double, bytesOf((double) flipped("Fixed Latency Mode")),
          flipped("Fixed Latency Mode") },
        { "Quality", LV2_ATOM__Double, bytesOf(2.0), 2.0f },
        { "Band 3 Gain", LV2_ATOM__Float, bytesOf(0.25f), 0.25f },
        { "Band 4 Active", LV2_ATOM__Float, bytesOf(std::numeric_limits<float>::quiet_NaN()), -1.0f },
        { "Band 5 Active", LV2_ATOM__String, std::vector<char>{ '1', 0 }, -1.0f },
    };

    for (const bool withOwnState : { false, true })
    {
        SCOPED_TRACE(withOwnState ? "on top of the plug-in's own state" : "alone");
        auto state = withOwnState ? ownState : Instance::Stored{};
        for (const auto& entry : table)
        {
            const auto uri = uriLabelled(entry.label);
            ASSERT_FALSE(uri.empty()) << entry.label;
            state[urids(uri.c_str())] = { entry.bytes, urids(entry.type) };
        }
        Instance target(urids);
        ASSERT_TRUE(target.valid());
        // What the host holds: every value asked for, then each value the restore moved.
        auto values = target.run({ target.get() });
        ASSERT_EQ(values.size(), parameters.size());
        ASSERT_TRUE(target.restore(state));
        for (int block = 0; block < 3; ++block)
            for (const auto& [uri, value] : target.run())
                values[uri] = value;
        for (const auto& entry : table)
        {
            const auto uri = uriLabelled(entry.label);
            EXPECT_NEAR(values.at(uri), entry.expected < -0.5f ? defaults.at(uri) : entry.expected, 0.01f)
                << entry.label << " stored as " << entry.type;
        }
    }

    // A state with nothing of the plug-in's is not taken for one.
    Instance other(urids);
    Instance::Stored foreign{ { urids("urn:example:another-key"), { bytesOf((int32_t) 1), urids(LV2_ATOM__Int) } } };
    EXPECT_FALSE(other.restore(foreign));
}

// A host's event output can be small. Answers that do not fit wait for the next block: every
// event written whole, nothing written past the capacity, and every value sent once.
TEST_F(RawLv2Host, AnswersFitASmallEventBufferWholeAndTheRestFollow)
{
    Instance instance(urids);
    ASSERT_TRUE(instance.valid());
    instance.outputCapacity = 500; // room for a few events, not for 81
    // The values a new instance tells with its first blocks (a question with the first block
    // adds nothing to them), then the answer to a later question.
    for (const bool later : { false, true })
    {
        SCOPED_TRACE(later ? "a later question" : "a new instance");
        std::map<std::string, int> times;
        int blocks = 0;
        for (; blocks < 60 && times.size() < parameters.size(); ++blocks)
        {
            std::vector<std::function<void(LV2_Atom_Forge&)>> ask;
            if (blocks == 0)
                ask.push_back(instance.get());
            const auto answers = instance.run(ask);
            EXPECT_TRUE(instance.wellFormed) << "block " << blocks;
            EXPECT_FALSE(instance.wroteBeyondCapacity) << "block " << blocks;
            for (const auto& [uri, count] : instance.answerCounts)
                times[uri] += count;
        }
        EXPECT_EQ(times.size(), parameters.size()) << "after " << blocks << " blocks";
        EXPECT_GT(blocks, 2) << "the buffer was not small";
        for (const auto& [uri, count] : times)
            EXPECT_EQ(count, 1) << uri;
        EXPECT_TRUE(instance.run().empty());
    }
}

namespace
{
// A stereo test signal: noise with an impulse now and then, different in each channel.
std::vector<std::vector<float>> lv2BlockTestSignal(size_t frames)
{
    std::vector<std::vector<float>> signal(2, std::vector<float>(frames));
    juce::Random random(0x5eed);
    for (size_t i = 0; i < frames; ++i)
        for (auto& channel : signal)
            channel[i] = (i % 2999 == 7 ? 0.9f : 0.0f) + 0.2f * (random.nextFloat() - 0.5f);
    return signal;
}

// Bytes the process holds from the heap, mapped blocks included.
size_t lv2HeapBytes()
{
    const auto info = mallinfo2();
    return info.uordblks + info.hblkhd;
}

// Plays a signal through an instance in blocks of the given length (free-wheeling, as a render).
// When asked, tells the most the heap grew during one block.
std::vector<std::vector<float>> renderLv2(Instance& instance, const std::vector<std::vector<float>>& signal,
                                          uint32_t block, double* mostGrowth = nullptr, bool freeWheeling = true)
{
    instance.freeWheeling = freeWheeling ? 1.0f : 0.0f;
    const auto frames = signal[0].size();
    std::vector<std::vector<float>> out(2, std::vector<float>(frames));
    for (size_t at = 0; at < frames; at += block)
    {
        const auto length = (uint32_t) std::min<size_t>(block, frames - at);
        for (size_t c = 0; c < 2; ++c)
            std::copy_n(signal[c].begin() + (long) at, length,
                        instance.audioIn["audio_in_" + std::to_string(c + 1)].begin());
        const auto before = lv2HeapBytes();
        instance.run({}, length);
        if (mostGrowth != nullptr)
            *mostGrowth = std::max(*mostGrowth, (double) lv2HeapBytes() - (double) before);
        for (size_t c = 0; c < 2; ++c)
            std::copy_n(instance.audioOut["audio_out_" + std::to_string(c + 1)].begin(), length,
                        out[c].begin() + (long) at);
    }
    return out;
}

constexpr uint32_t kLv2PreparedBound = 8192;

// The reference: the signal played in pieces of the length the plug-in prepares for at most,
// by a host that declares that length plainly.
std::vector<std::vector<float>> lv2PreparedPiecesRender(UridMap& urids, const std::vector<std::vector<float>>& signal)
{
    HostBlocks plain;
    plain.maxBlock = kLv2PreparedBound;
    plain.bufferFrames = kLv2PreparedBound;
    Instance reference(urids, true, plain);
    if (! reference.valid())
        return {};
    return renderLv2(reference, signal, kLv2PreparedBound);
}

} // namespace

// Hosts declare their block lengths loosely or not at all, and some promise no bound on their
// blocks; the plug-in starts in all of them and plays what the plain host plays, also a block far
// longer than any it prepared for (lv2file runs one of 512 frames or whatever it was told; nothing
// stops a host that promised no bound from running more).
TEST_F(RawLv2Host, StartsHoweverAHostGivesItsBlockLengthAndPlaysLongerRunsInPieces)
{
    using Declared = HostBlocks::Declared;
    struct Case
    {
        const char* name;
        Declared declared;
        int64_t maxBlock;
        bool bounded;
        uint32_t runFrames; // the blocks the host runs
    };
    const Case cases[] = {
        { "an Int of 4 bytes", Declared::int4, 4096, true, 4096 },
        { "Audacity's Int of 8 bytes and 1,048,576 frames", Declared::int8, 1 << 20, true, 8192 },
        { "a Long", Declared::long8, 4096, true, 1000 },
        { "a Float", Declared::float4, 512, true, 512 },
        { "a Double", Declared::double8, 512, true, 512 },
        { "no block length among the options", Declared::nothing, 0, true, 2048 },
        { "no options at all", Declared::noOptions, 0, true, 2048 },
        { "no bound promised, a run three times the bound", Declared::int4, 512, false, 3 * kLv2PreparedBound + 1000 },
        { "a run of 30,000 after Audacity's options", Declared::int8, 1 << 20, true, 30000 },
    };
    const auto signal = lv2BlockTestSignal(3 * kLv2PreparedBound + 1000);
    const auto expected = lv2PreparedPiecesRender(urids, signal);
    ASSERT_FALSE(expected.empty());
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        HostBlocks blocks;
        blocks.declared = c.declared;
        blocks.maxBlock = c.maxBlock;
        blocks.bounded = c.bounded;
        blocks.bufferFrames = c.runFrames;
        Instance instance(urids, true, blocks);
        ASSERT_TRUE(instance.valid()) << "refused to start";
        double mostGrowth = 0.0;
        const auto out = renderLv2(instance, signal, c.runFrames, &mostGrowth);
        // A block longer than prepared is played in the room prepared for it: grown buffers
        // would be allocations on the audio thread (room for 30,000 stereo frames is 240 kB).
        EXPECT_LT(mostGrowth, 64.0 * 1024) << "bytes the heap grew in one block";
        for (size_t ch = 0; ch < 2; ++ch)
        {
            const auto differs = std::mismatch(out[ch].begin(), out[ch].end(), expected[ch].begin());
            EXPECT_EQ(differs.first, out[ch].end())
                << "channel " << ch << " differs from frame " << (differs.first - out[ch].begin());
        }
    }
}

// An instance of a host that names a huge maximum block (Audacity's 1,048,576 frames) holds no more
// memory than one of a host with small blocks: the plug-in prepares for a bounded block.
TEST_F(RawLv2Host, AHugeMaximumBlockTakesNoMoreMemoryThanASmallOne)
{
    const Instance warmUp(urids); // the library's one-time singletons and threads
    ASSERT_TRUE(warmUp.valid());
    const auto takenBy = [&](const HostBlocks& blocks, bool& valid) {
        const auto before = lv2HeapBytes();
        const Instance instance(urids, true, blocks);
        valid = instance.valid();
        return (double) lv2HeapBytes() - (double) before;
    };
    HostBlocks small;
    HostBlocks audacity;
    audacity.declared = HostBlocks::Declared::int8;
    audacity.maxBlock = 1 << 20;
    bool smallValid = false, audacityValid = false;
    const auto smallBytes = takenBy(small, smallValid);
    const auto audacityBytes = takenBy(audacity, audacityValid);
    ASSERT_TRUE(smallValid);
    ASSERT_TRUE(audacityValid);
    // The plug-in's buffers for 1,048,576 stereo frames would be 24 MB; other threads of the
    // process allocate meanwhile, so the margin is generous.
    RecordProperty("heapBytesSmallBlocks", std::to_string((long long) smallBytes));
    RecordProperty("heapBytesAudacityBlocks", std::to_string((long long) audacityBytes));
    EXPECT_LT(audacityBytes, smallBytes + 4.0 * 1024 * 1024)
        << "small blocks: " << smallBytes / 1048576.0 << " MB, Audacity's: " << audacityBytes / 1048576.0 << " MB";
}

// A host reads the latency port before the first block (Audacity reads it once, after
// activating, to align what it renders): it holds the latency the audio shows from the moment it
// is connected.
TEST_F(RawLv2Host, TheLatencyPortHoldsTheLatencyFromItsConnection)
{
    Instance instance(urids, false);
    ASSERT_TRUE(instance.valid());
    const auto atConnection = instance.latencyAtConnection;
    instance.activate();
    const auto atActivation = instance.latencyAtActivation;

    std::vector<std::vector<float>> impulse(2, std::vector<float>(16384, 0.0f));
    impulse[0][0] = impulse[1][0] = 1.0f;
    const auto out = renderLv2(instance, impulse, kLv2Block);
    const auto peak =
        std::max_element(out[0].begin(), out[0].end(), [](float a, float b) { return std::abs(a) < std::abs(b); })
        - out[0].begin();
    EXPECT_GT(std::abs(out[0][(size_t) peak]), 0.5f);
    EXPECT_GT(peak, 0) << "the default settings have a latency";
    EXPECT_EQ(atConnection, (float) peak);
    EXPECT_EQ(atActivation, (float) peak);
    EXPECT_EQ(instance.latency, (float) peak);
}

namespace
{
// The presets the bundle publishes: label -> program number its state picks.
std::vector<std::pair<std::string, int32_t>> publishedLv2Presets()
{
    std::vector<std::pair<std::string, int32_t>> presets;
    const auto text = juce::File(ORV_LV2_BUNDLE).getChildFile("manifest.ttl").loadFileAsString();
    for (int at = text.indexOf("\ta pset:Preset ;"); at >= 0; at = text.indexOf(at + 1, "\ta pset:Preset ;"))
    {
        const auto statement = text.substring(at).upToFirstOccurrenceOf(" .\n", false, false);
        const auto label =
            statement.fromFirstOccurrenceOf("rdfs:label \"", false, false).upToFirstOccurrenceOf("\"", false, false);
        const auto program =
            statement.fromFirstOccurrenceOf(":Program> \"", false, false).upToFirstOccurrenceOf("\"", false, false);
        presets.emplace_back(label.toStdString(), (int32_t) program.getIntValue());
    }
    return presets;
}
} // namespace

// Every preset a host lists plays something when it is picked: "Default" gives what a new
// instance plays, every other one moves some of its values. Empty user slots are not listed.
TEST_F(RawLv2Host, EveryPublishedPresetIsOneAPickPlays)
{
    const auto presets = publishedLv2Presets();
    ASSERT_FALSE(presets.empty());
    EXPECT_EQ(presets.front().first, "Default");
    Instance fresh(urids);
    ASSERT_TRUE(fresh.valid());
    const auto defaults = fresh.run({ fresh.get() });
    ASSERT_EQ(defaults.size(), parameters.size());
    const auto programKey = urids((std::string(kPluginUri) + ":Program").c_str());
    for (const auto& [label, program] : presets)
    {
        SCOPED_TRACE(label);
        EXPECT_EQ(juce::String(label).startsWith("USER"), false);
        Instance picked(urids);
        ASSERT_TRUE(picked.valid());
        picked.run();
        Instance::Stored state;
        std::vector<char> value(sizeof(int32_t));
        std::memcpy(value.data(), &program, sizeof(program));
        state[programKey] = { value, urids(LV2_ATOM__Int) };
        ASSERT_TRUE(picked.restore(state));
        // The first question after a restore hears only what the host was not told yet; a later
        // one hears every value.
        picked.run({ picked.get() });
        const auto values = picked.run({ picked.get() });
        ASSERT_EQ(values.size(), parameters.size());
        int moved = 0;
        for (const auto& [uri, v] : values)
            moved += v != defaults.at(uri) ? 1 : 0;
        if (label == "Default")
            EXPECT_EQ(moved, 0);
        else
            EXPECT_GT(moved, 0) << "a pick plays what was there before";
    }
}

namespace
{
// The stored form of a number: the bytes of a value of the given C type, under an atom type.
template <typename T> std::pair<std::vector<char>, LV2_URID> storedNumber(UridMap& urids, const char* type, T value)
{
    std::vector<char> bytes(sizeof(T));
    std::memcpy(bytes.data(), &value, sizeof(T));
    return { bytes, urids(type) };
}

// A host's value as a state written by hand holds it: under the parameter's URI, of its
// declared type.
std::pair<std::vector<char>, LV2_URID> storedValue(UridMap& urids, const std::string& uri, float value)
{
    const std::string type = declaredType(uri);
    if (type == LV2_ATOM__Float)
        return storedNumber(urids, LV2_ATOM__Float, value);
    return storedNumber(urids, type.c_str(), (int32_t) std::lround(value));
}

// Noise as a function of the sample's position, so renders of any length play the same signal.
float noiseAt(size_t frame, size_t channel)
{
    auto x = (uint32_t) (frame * 2 + channel) * 2654435761u + 0x9e3779b9u;
    x ^= x >> 15;
    x *= 2246822519u;
    x ^= x >> 13;
    return (float) (x & 0xffffff) / (float) 0x1000000 - 0.5f;
}

std::vector<std::vector<float>> noiseSignal(size_t frames)
{
    std::vector<std::vector<float>> signal(2, std::vector<float>(frames));
    for (size_t c = 0; c < 2; ++c)
        for (size_t i = 0; i < frames; ++i)
            signal[c][i] = noiseAt(i, c);
    return signal;
}

// The first sample from which two channels differ by more than a hair, or their length.
size_t departure(const std::vector<float>& got, const std::vector<float>& want, size_t from = 0)
{
    const auto length = std::min(got.size(), want.size());
    for (size_t i = from; i < length; ++i)
        if (std::abs(got[i] - want[i]) >= 1.0e-4f)
            return i;
    return length;
}

// Settings of their own in each way a state can carry them: a factory preset with Quality Live,
// as the plug-in's own state saved by an instance that plays them, and written by hand: the
// program with the quality under its parameter's URI, every value alone, and only the values
// that differ from a new instance's.
struct HandWrittenStates
{
    Instance::Stored ownState, programWithValue, valuesAlone, partial;
    float defaultLatency = -1.0f;
};

HandWrittenStates handWrittenStates(UridMap& urids)
{
    HandWrittenStates states;
    const auto presets = publishedLv2Presets();
    const auto preset =
        std::find_if(presets.begin(), presets.end(), [](const auto& p) { return p.first == "FX: Sweet Telephone"; });
    const auto quality = uriLabelled("Quality");
    if (preset == presets.end() || quality.empty())
        return states;
    constexpr float kLive = 3.0f;
    const auto programKey = urids((std::string(kPluginUri) + ":Program").c_str());

    Instance source(urids);
    if (! source.valid())
        return states;
    states.defaultLatency = source.latency;
    const auto defaults = source.run({ source.get() });
    Instance::Stored program{ { programKey, storedNumber(urids, LV2_ATOM__Int, (int32_t) preset->second) } };
    if (! source.restore(program))
        return states;
    // The first question after a restore hears only what the host was not told yet.
    source.run({ source.set(quality, kLive, LV2_ATOM__Int), source.get() });
    const auto values = source.run({ source.get() });
    if (values.size() != defaults.size() || values.at(quality) != kLive)
        return states;
    states.ownState = source.save();

    states.programWithValue = program;
    states.programWithValue[urids(quality.c_str())] = storedValue(urids, quality, kLive);
    for (const auto& [uri, value] : values)
    {
        states.valuesAlone[urids(uri.c_str())] = storedValue(urids, uri, value);
        if (value != defaults.at(uri))
            states.partial[urids(uri.c_str())] = storedValue(urids, uri, value);
    }
    return states;
}
} // namespace

// A preset written by hand (or by another program) holds a program, values under the
// parameters' own URIs, or both. Restored before the first block, it plays from the first
// sample, as the same settings saved as the plug-in's own state do, in a render as fast as the
// host can go without free-wheeling (lv2file's way): the same render every time, at its latency
// from the start.
TEST_F(RawLv2Host, HandWrittenStatesPlayTheirSettingsFromTheFirstSampleOfEveryRender)
{
    auto states = handWrittenStates(urids);
    ASSERT_FALSE(states.ownState.empty());
    ASSERT_LT(states.partial.size(), states.valuesAlone.size());
    const auto noise = noiseSignal((size_t) kLv2Rate);

    // As lv2file renders: restored after instantiating, then activated, blocks back to back.
    struct Render
    {
        std::vector<std::vector<float>> audio;
        float latencyAtActivation = -1.0f, latencyAfter = -1.0f;
    };
    const auto render = [&](Instance::Stored& state) {
        Render r;
        Instance instance(urids, false);
        if (! instance.valid() || ! instance.restore(state))
            return r;
        instance.activate();
        r.latencyAtActivation = instance.latencyAtActivation;
        r.audio = renderLv2(instance, noise, kLv2Block, nullptr, false);
        r.latencyAfter = instance.latency;
        return r;
    };
    const auto reference = render(states.ownState);
    ASSERT_FALSE(reference.audio.empty());
    EXPECT_NE(reference.latencyAtActivation, states.defaultLatency) << "Live plays at a latency of its own";
    EXPECT_EQ(reference.latencyAfter, reference.latencyAtActivation);

    const std::vector<std::pair<const char*, Instance::Stored*>> rows = {
        { "a program with a value", &states.programWithValue },
        { "every value alone", &states.valuesAlone },
        { "the values that differ from a new instance's", &states.partial },
    };
    for (const auto& [name, state] : rows)
    {
        // Values stored as the host's units read back within a rounding of the state's own, so
        // the two agree to a hair from the first sample on (a chain switch or a fade shows as
        // the whole signal moved); the renders of one hand-written state agree to the bit.
        std::vector<std::vector<float>> first;
        for (int run = 0; run < 3; ++run)
        {
            SCOPED_TRACE(std::string(name) + ", render " + std::to_string(run));
            const auto byHand = render(*state);
            ASSERT_FALSE(byHand.audio.empty());
            EXPECT_EQ(byHand.latencyAtActivation, reference.latencyAtActivation);
            EXPECT_EQ(byHand.latencyAfter, reference.latencyAfter);
            for (size_t c = 0; c < 2; ++c)
            {
                if (run == 0)
                {
                    const auto departs = departure(byHand.audio[c], reference.audio[c]);
                    EXPECT_EQ(departs, byHand.audio[c].size())
                        << "channel " << c << " departs from the settings' own state at sample " << departs;
                    continue;
                }
                const auto departs =
                    std::mismatch(byHand.audio[c].begin(), byHand.audio[c].end(), first[c].begin()).first
                    - byHand.audio[c].begin();
                EXPECT_EQ((size_t) departs, first[c].size())
                    << "channel " << c << " departs from the first render at sample " << departs;
            }
            if (run == 0)
                first = byHand.audio;
        }
    }
}

// The description tells hosts that a restore is safe beside run(): a host then restores while
// its audio thread plays on (without it, jalv holds its audio and plays silence for the
// restore's length). Restored that way, the plug-in state and the hand-written one fade over
// without a gap and then play as their settings do from the first sample.
TEST_F(RawLv2Host, AStateRestoredWhileBlocksRunFadesOverWithoutAGap)
{
    juce::String description;
    for (const auto& ttl : juce::File(ORV_LV2_BUNDLE).findChildFiles(juce::File::findFiles, false, "*.ttl"))
        description += ttl.loadFileAsString();
    EXPECT_TRUE(description.contains("\t\tstate:threadSafeRestore ;\n")
                || description.contains("\t\tstate:threadSafeRestore ,\n"))
        << "the restore is not declared safe beside run()";

    auto states = handWrittenStates(urids);
    ASSERT_FALSE(states.ownState.empty());
    const auto scale = uriLabelled("Analyzer Scale");
    ASSERT_FALSE(scale.empty());

    // Long enough for any build and fade: the blocks stop once the new chain has played a while.
    constexpr size_t kLongest = (size_t) kLv2Rate * 120;
    constexpr size_t kSettled = (size_t) kLv2Rate; // played after the new latency was reported
    constexpr size_t kCompared = (size_t) kLv2Rate / 2;
    const std::vector<std::pair<const char*, Instance::Stored*>> rows = {
        { "the plug-in's own state", &states.ownState },
        { "a program with a value", &states.programWithValue },
    };
    float targetLatency = -1.0f;
    {
        Instance settled(urids, false);
        ASSERT_TRUE(settled.valid());
        ASSERT_TRUE(settled.restore(states.ownState));
        settled.activate();
        targetLatency = settled.latencyAtActivation;
    }
    ASSERT_NE(targetLatency, states.defaultLatency);
    for (const auto& [name, state] : rows)
    {
        SCOPED_TRACE(name);
        Instance playing(urids);
        ASSERT_TRUE(playing.valid());
        std::vector<std::vector<float>> out(2);
        std::atomic<size_t> played{ 0 };
        std::atomic<bool> restored{ false };
        size_t settledAt = 0;
        // The audio thread: blocks back to back, as a real-time host's, until the new settings
        // have played a while after their latency reached the host. Each block carries a value
        // of the host's own (automation of the analyser's scale, which shapes no sound), so the
        // restore's writes meet the host's.
        std::thread audio([&] {
            playing.freeWheeling = 0.0f;
            for (size_t at = 0; at < kLongest; at += kLv2Block)
            {
                playing.feed(noiseAt, at, kLv2Block);
                playing.run({ playing.set(scale, (double) ((at / kLv2Block) % 2), LV2_ATOM__Bool) });
                for (size_t c = 0; c < 2; ++c)
                    out[c].insert(out[c].end(), playing.output(c).begin(), playing.output(c).end());
                played.store(at + kLv2Block);
                if (settledAt == 0 && restored.load() && playing.latency == targetLatency)
                    settledAt = at + kLv2Block;
                if (settledAt != 0 && at + kLv2Block >= settledAt + kSettled)
                    return;
            }
        });
        // Restored once the blocks play, while they go on.
        while (played.load() < kLv2Rate / 4)
            std::this_thread::yield();
        const auto restoredOk = playing.restore(*state);
        restored.store(true);
        audio.join();
        ASSERT_TRUE(restoredOk);
        ASSERT_NE(settledAt, 0u) << "the restored settings' latency never reached the host";

        // The same signal from the first sample, through an instance that restored the
        // settings' own state before its first block.
        const auto frames = out[0].size();
        Instance reference(urids, false);
        ASSERT_TRUE(reference.valid());
        ASSERT_TRUE(reference.restore(states.ownState));
        reference.activate();
        const auto expected = renderLv2(reference, noiseSignal(frames), kLv2Block, nullptr, false);
        for (size_t c = 0; c < 2; ++c)
        {
            // Never a run of silence: noise comes in, and every block plays one chain or both.
            const auto latency = (size_t) std::max(states.defaultLatency, targetLatency);
            size_t longestSilence = 0, silence = 0;
            for (size_t i = latency; i < frames; ++i)
            {
                silence = out[c][i] == 0.0f ? silence + 1 : 0;
                longestSilence = std::max(longestSilence, silence);
            }
            EXPECT_LT(longestSilence, 4u) << "channel " << c;
            const auto departs = departure(out[c], expected[c], frames - kCompared);
            EXPECT_EQ(departs, frames) << "channel " << c << " departs from the settings' own render at sample "
                                       << departs << " of " << frames;
        }
    }
}

// A project of many tracks built as a host with several process threads builds it (Ardour adding
// the plug-in to sixteen new tracks of a running session): instances made, connected with its
// 4-byte-aligned event buffers and activated on two threads at once while those made before
// already play; each played in 1024-frame blocks by whichever of three audio threads comes first,
// never by two at once (as a host's graph runs a track), its latency read by the host after each
// block; meanwhile each track's settings restored while it plays, half of them a state of another
// quality and latency; at the end each let go on its thread while the others still play. Every
// track must have played, only finite samples, and settled at the latency of its settings. The
// address sanitizer's and the thread sanitizer's trees run it too (scripts/test): they report a
// write past a buffer or into freed memory, or two threads at one value without an order.
TEST_F(RawLv2Host, ManyInstancesMadeAndPlayedOnSeveralThreadsAtOnce)
{
    constexpr int kTracks = 16;
    constexpr int kMakers = 2;
    constexpr int kAudioThreads = 3;
    constexpr uint32_t kProjectBlock = 1024;
    auto states = handWrittenStates(urids);
    ASSERT_FALSE(states.ownState.empty());
    const auto latencyOf = [&](Instance::Stored* state) {
        Instance settled(urids, false);
        if (state != nullptr)
            settled.restore(*state);
        settled.activate();
        return settled.latencyAtActivation;
    };
    const float defaultLatency = latencyOf(nullptr);
    const float ownLatency = latencyOf(&states.ownState);
    ASSERT_NE(defaultLatency, ownLatency);

    HostBlocks ardour;
    ardour.maxBlock = 8192;
    ardour.bufferFrames = 8192;
    ardour.eventOffset = 4;
    struct Track
    {
        std::unique_ptr<Instance> instance;
        std::mutex playing;              // the audio threads only try it; the host's other threads wait for it
        std::atomic<int> hostWaits{ 0 }; // the audio threads leave the track alone meanwhile
        std::atomic<bool> ready{ false };
        size_t blocks = 0;
        size_t notFinite = 0;
        float latencyWanted = -1.0f;
        float latencyLastRead = -1.0f;
    };
    std::vector<Track> tracks(kTracks);
    std::atomic<bool> stop{ false };
    std::vector<std::thread> audio;
    for (int t = 0; t < kAudioThreads; ++t)
        audio.emplace_back([&, t] {
            size_t frame = 0;
            while (! stop.load())
            {
                bool played = false;
                for (int i = 0; i < kTracks; ++i)
                {
                    auto& track = tracks[(size_t) ((i + 5 * t) % kTracks)];
                    if (! track.ready.load(std::memory_order_acquire) || track.hostWaits.load() > 0)
                        continue;
                    const std::unique_lock<std::mutex> lock(track.playing, std::try_to_lock);
                    if (! lock.owns_lock() || ! track.ready.load(std::memory_order_relaxed))
                        continue;
                    auto& instance = *track.instance;
                    instance.feed(noiseAt, frame, kProjectBlock);
                    instance.run({}, kProjectBlock);
                    for (size_t c = 0; c < 2; ++c)
                        track.notFinite += (size_t) std::count_if(instance.output(c).begin(),
                                                                  instance.output(c).begin() + kProjectBlock,
                                                                  [](float x) { return ! std::isfinite(x); });
                    track.latencyLastRead = instance.latency;
                    ++track.blocks;
                    frame += kProjectBlock;
                    played = true;
                }
                // A breath after each pass, as a host's cycle leaves between its blocks: the
                // plug-in's own threads (each instance's refresh) get their turn on a small machine.
                if (played)
                    std::this_thread::sleep_for(std::chrono::milliseconds(1));
                else
                    std::this_thread::yield();
            }
        });

    // Each maker builds its half of the tracks, then restores settings into them while they play,
    // waits until each has settled, and lets them go while the other half may still play.
    // The host's other threads take a track between two of its blocks.
    const auto hold = [](Track& track, const auto& action) {
        ++track.hostWaits;
        {
            const std::lock_guard<std::mutex> lock(track.playing);
            action();
        }
        --track.hostWaits;
    };
    std::atomic<int> made{ 0 };
    std::vector<std::string> failures(kMakers);
    std::vector<std::thread> makers;
    for (int m = 0; m < kMakers; ++m)
        makers.emplace_back([&, m] {
            for (int i = m; i < kTracks; i += kMakers)
            {
                auto& track = tracks[(size_t) i];
                track.instance = std::make_unique<Instance>(urids, true, ardour);
                if (! track.instance->valid())
                {
                    failures[(size_t) m] += "track " + std::to_string(i) + " not made; ";
                    continue;
                }
                track.latencyWanted = defaultLatency;
                track.ready.store(true, std::memory_order_release);
                ++made;
            }
            // Settings of another quality for every other track, the defaults' own state for
            // the rest, restored while the tracks play (the plug-in declares that safe).
            auto own = states.ownState;
            Instance::Stored plain;
            hold(tracks[(size_t) m], [&] {
                if (tracks[(size_t) m].instance && tracks[(size_t) m].instance->valid())
                    plain = tracks[(size_t) m].instance->save();
            });
            for (int i = m; i < kTracks; i += kMakers)
            {
                auto& track = tracks[(size_t) i];
                if (! track.ready.load())
                    continue;
                const bool other = (i / kMakers) % 2 == 0;
                if (! track.instance->restore(other ? own : plain))
                    failures[(size_t) m] += "track " + std::to_string(i) + " refused its state; ";
                if (other)
                    track.latencyWanted = ownLatency;
            }
            // The bound only ends a run whose tracks never settle, and does so inside the sanitizer
            // trees' ctest timeouts (the address sanitizer's is 300 s), so such a run fails with
            // the tracks' latencies rather than being killed.
            const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(180);
            for (int i = m; i < kTracks; i += kMakers)
            {
                auto& track = tracks[(size_t) i];
                if (! track.ready.load())
                    continue;
                size_t blocksThen = 0;
                hold(track, [&] { blocksThen = track.blocks; });
                // Settled: the latency the track's settings have, read after blocks played since.
                for (;;)
                {
                    bool settled = false;
                    float read = -1.0f;
                    hold(track, [&] {
                        read = track.latencyLastRead;
                        settled = track.blocks > blocksThen + 4 && read == track.latencyWanted;
                    });
                    if (settled)
                        break;
                    if (std::chrono::steady_clock::now() > deadline)
                    {
                        failures[(size_t) m] += "track " + std::to_string(i) + " at latency " + std::to_string(read)
                                                + ", its settings' " + std::to_string(track.latencyWanted) + "; ";
                        break;
                    }
                    std::this_thread::sleep_for(std::chrono::milliseconds(5));
                }
            }
            for (int i = m; i < kTracks; i += kMakers)
            {
                auto& track = tracks[(size_t) i];
                hold(track, [&] { track.ready.store(false); });
                track.instance.reset();
            }
        });
    for (auto& maker : makers)
        maker.join();
    stop.store(true);
    for (auto& thread : audio)
        thread.join();

    EXPECT_EQ(made.load(), kTracks);
    for (int m = 0; m < kMakers; ++m)
        EXPECT_TRUE(failures[(size_t) m].empty()) << failures[(size_t) m];
    for (int i = 0; i < kTracks; ++i)
    {
        EXPECT_GT(tracks[(size_t) i].blocks, 4u) << "track " << i;
        EXPECT_EQ(tracks[(size_t) i].notFinite, 0u) << "track " << i;
    }
}

// A program number written by hand or by another program may come as any numeric atom, and of
// any length. It is read by its type at its declared size, never past its end (each stored value
// below is a buffer of exactly its size), a whole number in a decimal's clothes is taken, and
// anything else is refused (a boolean, a switch's value, names no program; nor does an empty
// user slot, which a pick leaves as it was): the restore then takes the state's other contents
// without it, and with nothing else there reports a bad type.
TEST_F(RawLv2Host, AProgramIsReadByItsTypeAndSize)
{
    const auto presets = publishedLv2Presets();
    ASSERT_GE(presets.size(), 3u);
    const auto program = presets[2].second;
    const auto programKey = urids((std::string(kPluginUri) + ":Program").c_str());
    const auto quality = uriLabelled("Quality");
    ASSERT_FALSE(quality.empty());

    // What the host hears after a restore: every value, asked for after the restore's own.
    const auto valuesAfter = [&](Instance::Stored state, bool& restored) {
        Instance instance(urids);
        if (! instance.valid())
            return std::map<std::string, float>{};
        instance.run();
        restored = instance.restore(state);
        instance.run({ instance.get() });
        return instance.run({ instance.get() });
    };
    bool ok = false;
    const auto defaults = valuesAfter({}, ok);
    const auto picked = valuesAfter({ { programKey, storedNumber(urids, LV2_ATOM__Int, (int32_t) program) } }, ok);
    ASSERT_TRUE(ok);
    ASSERT_EQ(picked.size(), parameters.size());
    ASSERT_NE(picked, defaults);

    using Value = std::pair<std::vector<char>, LV2_URID>;
    const auto cut = [](Value v, size_t size) {
        v.first.resize(size);
        return v;
    };
    struct Row
    {
        const char* name;
        Value stored;
        bool taken;
    };
    const std::vector<Row> rows = {
        { "Int", storedNumber(urids, LV2_ATOM__Int, (int32_t) program), true },
        { "Long", storedNumber(urids, LV2_ATOM__Long, (int64_t) program), true },
        { "Float, whole", storedNumber(urids, LV2_ATOM__Float, (float) program), true },
        { "Double, whole", storedNumber(urids, LV2_ATOM__Double, (double) program), true },
        { "Double with a fraction", storedNumber(urids, LV2_ATOM__Double, program + 0.5), false },
        { "Double, not a number", storedNumber(urids, LV2_ATOM__Double, std::nan("")), false },
        { "Int of 1 byte", cut(storedNumber(urids, LV2_ATOM__Int, (int32_t) program), 1), false },
        { "Int of 3 bytes", cut(storedNumber(urids, LV2_ATOM__Int, (int32_t) program), 3), false },
        { "Double of 4 bytes", cut(storedNumber(urids, LV2_ATOM__Double, (double) program), 4), false },
        { "Long of 0 bytes", cut(storedNumber(urids, LV2_ATOM__Long, (int64_t) program), 0), false },
        { "String", { { char('0' + program), 0 }, urids(LV2_ATOM__String) }, false },
        { "Int, negative", storedNumber(urids, LV2_ATOM__Int, (int32_t) -1), false },
        { "Int, past the last program", storedNumber(urids, LV2_ATOM__Int, (int32_t) 100000), false },
        { "Int, an empty user slot past the last published program",
          storedNumber(urids, LV2_ATOM__Int, (int32_t) presets.size()), false },
        { "Bool, true", storedNumber(urids, LV2_ATOM__Bool, (int32_t) 1), false },
        { "Bool, false", storedNumber(urids, LV2_ATOM__Bool, (int32_t) 0), false },
    };
    for (const auto& row : rows)
    {
        SCOPED_TRACE(row.name);
        bool restored = false;
        const auto values = valuesAfter({ { programKey, row.stored } }, restored);
        EXPECT_EQ(restored, row.taken);
        EXPECT_EQ(values == picked, row.taken);
        if (! row.taken)
        {
            EXPECT_EQ(values, defaults);
        }

        // A refused program leaves the rest of the state to be restored.
        Instance::Stored withValue{ { programKey, row.stored },
                                    { urids(quality.c_str()), storedValue(urids, quality, 3.0f) } };
        const auto both = valuesAfter(withValue, restored);
        EXPECT_TRUE(restored);
        EXPECT_EQ(both.at(quality), 3.0f);
    }
}

namespace
{
// A 1 kHz sine at -12 dBFS, the right channel a quarter turn later (so the sides carry it too).
float sineAt(size_t frame, size_t channel)
{
    constexpr double kAmplitude = 0.25118864315095801; // -12 dBFS
    const double turn = 1000.0 * (double) frame / kLv2Rate + (channel == 0 ? 0.0 : 0.25);
    return (float) (kAmplitude * std::sin(2.0 * juce::MathConstants<double>::pi * turn));
}

// The largest sample-to-sample step of a channel between two frames.
float largestStep(const std::vector<float>& x, size_t from, size_t to)
{
    float most = 0.0f;
    for (size_t i = std::max<size_t>(from, 1); i < std::min(to, x.size()); ++i)
        most = std::max(most, std::abs(x[i] - x[i - 1]));
    return most;
}

// The largest step from a frame on, as a host that compensates the latency port's value after
// each block hears it: where the value grows by d, the host repeats d frames and a block's
// first frame follows the one d + 1 frames before it; where it shrinks, the host skips what
// the difference held, and the first frame follows nothing.
float largestCompensatedStep(const std::vector<float>& x, const std::vector<float>& latencies, size_t from)
{
    float most = 0.0f;
    for (size_t i = std::max<size_t>(from, 1); i < x.size(); ++i)
    {
        const auto block = i / kLv2Block;
        const auto grew = i % kLv2Block == 0 ? latencies[block] - latencies[block - 1] : 0.0f;
        if (grew < 0.0f || (grew > 0.0f && (size_t) grew + 1 > i))
            continue;
        most = std::max(most, std::abs(x[i] - x[i - 1 - (size_t) grew]));
    }
    return most;
}
} // namespace

namespace
{
// Armed, the plug-in's message thread is held before it reports a latency the audio thread left,
// as a busy message thread (or one still starting for a new instance) holds it, until the test
// lets it go: once the host has the restored settings' latency, or once the audio played past
// the longest a switch waits for such a report. The bound only ends a run in which neither comes.
struct LatencyReportHold
{
    std::atomic<bool> armed{ false }, released{ false };
};
LatencyReportHold latencyReportHold;
} // namespace

extern "C" __attribute__((visibility("default"))) void orvLatencyReportHeld()
{
    auto& h = latencyReportHold;
    if (! h.armed.load())
        return;
    const auto bound = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (! h.released.load() && std::chrono::steady_clock::now() < bound)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
}

// A restore while blocks run fades from what played to the restored settings whatever both are:
// the program and the quality changed at once, full and hand-written states, every pair of
// qualities. A sine shows it: a cut is a step several times the sine's own largest, a fade stays
// at it (the larger of the steps before and after, which the settings' gain at 1 kHz sets).
TEST_F(RawLv2Host, RestoresWhilePlayingFadeOverBetweenAnyTwoStates)
{
    const auto quality = uriLabelled("Quality");
    ASSERT_FALSE(quality.empty());
    const auto programKey = urids((std::string(kPluginUri) + ":Program").c_str());
    const auto presets = publishedLv2Presets();
    ASSERT_GE(presets.size(), 11u);
    ASSERT_EQ(presets[2].first, "Tight Control");
    ASSERT_EQ(presets[10].first, "FX: Sweet Telephone");
    enum Quality
    {
        programs = -1, // the program's own (Precise)
        precise,
        insane,
        eco,
        live
    };
    // A program with a quality: as a hand-written preset holds them, or as the plug-in's own
    // state saved by an instance playing them.
    struct Settings
    {
        int32_t program;
        int quality;
        bool full;
    };
    const auto stateOf = [&](const Settings& s) {
        Instance::Stored written{ { programKey, storedNumber(urids, LV2_ATOM__Int, s.program) } };
        if (s.quality != programs)
            written[urids(quality.c_str())] = storedValue(urids, quality, (float) s.quality);
        if (! s.full)
            return written;
        Instance source(urids);
        if (! source.valid() || ! source.restore(written))
            return Instance::Stored{};
        source.run();
        return source.save();
    };
    const auto nameOf = [&](const Settings& s) {
        static const char* const qualities[] = { "Precise", "Insane", "Eco", "Live" };
        return presets[(size_t) s.program].first
               + (s.quality == programs ? "" : std::string(" + ") + qualities[s.quality])
               + (s.full ? " (full state)" : " (by hand)");
    };
    // Sweet Telephone switches filters and exciters on, which the programs after it switch off.
    // Some with the plug-in's latency report held on its message thread, as a busy one (or one
    // still starting for a new instance) holds it: the latency port is written on the audio
    // thread after each block, so a switch into or out of Live moves its delay in the block that
    // tells the host, whenever that report comes (here, not before the audio has left the
    // switch's longest wait for it behind).
    struct Row
    {
        Settings from, to;
        bool reportHeld = false;
    };
    std::vector<Row> rows = {
        { { 10, eco, false }, { 2, programs, false } },      { { 10, eco, true }, { 2, insane, true } },
        { { 10, insane, false }, { 2, programs, false } },   { { 10, programs, false }, { 2, programs, false } },
        { { 2, programs, false }, { 10, programs, false } }, { { 2, precise, false }, { 2, eco, false } },
        { { 0, programs, false }, { 2, eco, false } },
    };
    for (int a = precise; a <= live; ++a)
        for (int b = precise; b <= live; ++b)
            if (a != b)
                rows.push_back({ { 10, a, (a + b) % 2 == 0 }, { 2, b, (a + b) % 2 == 1 } });
    rows.push_back({ { 10, eco, false }, { 2, live, true }, true });
    rows.push_back({ { 10, insane, true }, { 2, live, false }, true });
    rows.push_back({ { 2, live, false }, { 10, precise, true }, true });

    constexpr size_t kLongest = (size_t) kLv2Rate * 120;
    constexpr size_t kSettled = (size_t) kLv2Rate / 2;
    constexpr size_t kRestoreAt = (size_t) kLv2Rate / 4;
    // Past the longest a switch waits for a report on its way (five seconds of frames) after its
    // chain is taken and faded in, counted from the restore's return (the chain is offered by then).
    constexpr size_t kReportsHeldFor = (size_t) kLv2Rate * 7;
    for (const auto& row : rows)
    {
        SCOPED_TRACE(nameOf(row.from) + " then " + nameOf(row.to)
                     + (row.reportHeld ? ", the latency report held" : ""));
        // The largest step over both channels, in times the sine's own largest step.
        auto playRow = [&, from = row.from, to = row.to, holdReports = row.reportHeld](float& worst) {
            auto fromState = stateOf(from);
            auto toState = stateOf(to);
            ASSERT_FALSE(fromState.empty());
            ASSERT_FALSE(toState.empty());
            float targetLatency = -1.0f;
            {
                Instance settled(urids, false);
                ASSERT_TRUE(settled.valid());
                ASSERT_TRUE(settled.restore(toState));
                settled.activate();
                targetLatency = settled.latencyAtActivation;
            }
            Instance playing(urids, false);
            ASSERT_TRUE(playing.valid());
            ASSERT_TRUE(playing.restore(fromState));
            playing.activate();
            std::vector<std::vector<float>> out(2);
            std::vector<float> latencies;
            std::atomic<size_t> played{ 0 };
            std::atomic<bool> restored{ false };
            size_t settledAt = 0, restoredAt = 0;
            // Blocks back to back until the restored settings played a while at their latency.
            std::thread audio([&] {
                for (size_t at = 0; at < kLongest; at += kLv2Block)
                {
                    playing.feed(sineAt, at, kLv2Block);
                    playing.run();
                    latencies.push_back(playing.latency);
                    for (size_t c = 0; c < 2; ++c)
                        out[c].insert(out[c].end(), playing.output(c).begin(), playing.output(c).end());
                    played.store(at + kLv2Block);
                    if (settledAt == 0 && restored.load() && playing.latency == targetLatency)
                        settledAt = at + kLv2Block;
                    if (restoredAt == 0 && restored.load())
                        restoredAt = at + kLv2Block;
                    if (settledAt != 0 || (restoredAt != 0 && at >= restoredAt + kReportsHeldFor))
                        latencyReportHold.released = true;
                    if (settledAt != 0 && at + kLv2Block >= settledAt + kSettled)
                        return;
                }
            });
            while (played.load() < kRestoreAt)
                std::this_thread::yield();
            latencyReportHold.released = false;
            latencyReportHold.armed = holdReports;
            const auto restoreStart = played.load();
            const auto restoredOk = playing.restore(toState);
            restored.store(true);
            audio.join();
            latencyReportHold.released = true;
            latencyReportHold.armed = false;
            ASSERT_TRUE(restoredOk);
            ASSERT_NE(settledAt, 0u) << "the restored settings' latency never reached the host";
            const auto frames = out[0].size();
            for (size_t c = 0; c < 2; ++c)
            {
                const float own = std::max(largestStep(out[c], kRestoreAt / 2, restoreStart),
                                           largestStep(out[c], frames - kSettled / 2, frames));
                ASSERT_GT(own, 0.01f) << "channel " << c << " plays no sine";
                const float step = largestCompensatedStep(out[c], latencies, restoreStart);
                worst = std::max(worst, step / own);
            }
        };
        float worst = 0.0f;
        playRow(worst);
        if (HasFatalFailure())
            return;
        EXPECT_LT(worst, 1.5f) << "a step of " << worst << " times the sine's own largest";
    }
}

namespace
{
// The plug-in calls this (when its host defines it) as each parameter notice of its processor
// reaches the instance: armed, the first one from another thread than the restoring one (the
// plug-in's message thread) is held until the host begins to free the instance, and a few
// milliseconds more, in which a free that does not wait for the notice has let the instance's
// members go. The bound only ends a run in which the host never frees it.
struct NoticeHold
{
    std::atomic<bool> armed{ false }, entered{ false }, freeing{ false }, freed{ false }, freedMeanwhile{ false };
    std::atomic<std::thread::id> restorer{};
};
NoticeHold noticeHold;
} // namespace

extern "C" __attribute__((visibility("default"))) void juceLV2ClientParameterNoticeHeld()
{
    auto& h = noticeHold;
    if (! h.armed.load() || std::this_thread::get_id() == h.restorer.load() || h.entered.exchange(true))
        return;
    const auto bound = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (! h.freeing.load() && std::chrono::steady_clock::now() < bound)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    h.freedMeanwhile = h.freed.load();
}

// A host that restores a program and frees the instance at once (a short render, a project
// closed right after it opened): the values the program moved reach the instance through the
// processor's notices on the plug-in's message thread, and one may be running as the host frees
// it. Nothing of the instance goes before that notice is over.
TEST_F(RawLv2Host, AnInstanceFreedWhileItsNoticesRunGoesOnlyOnceTheyAreOver)
{
    const auto presets = publishedLv2Presets();
    ASSERT_GE(presets.size(), 3u);
    const auto programKey = urids((std::string(kPluginUri) + ":Program").c_str());
    Instance::Stored program{ { programKey, storedNumber(urids, LV2_ATOM__Int, presets[2].second) } };

    auto instance = std::make_unique<Instance>(urids);
    ASSERT_TRUE(instance->valid());
    instance->run();
    noticeHold.restorer = std::this_thread::get_id();
    noticeHold.armed = true;
    const bool restored = instance->restore(program);
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (! noticeHold.entered.load() && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    const bool noticed = noticeHold.entered.load();
    noticeHold.freeing = true;
    instance.reset();
    noticeHold.freed = true;
    noticeHold.armed = false;
    EXPECT_TRUE(restored);
    EXPECT_TRUE(noticed) << "the program's notices never reached the instance from the message thread";
    EXPECT_FALSE(noticeHold.freedMeanwhile) << "the instance was freed under its running notices";
}

namespace
{
// An X display that takes the connection and never answers: the listening socket's queue
// completes the connection, and nothing ever reads the client's greeting. Closed, it refuses the
// connections it queued, and an open waiting on one fails.
class SilentDisplay
{
public:
    SilentDisplay()
    {
        for (int number = 90; number < 190 && fd < 0; ++number)
        {
            const int s = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
            sockaddr_in address{};
            address.sin_family = AF_INET;
            address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
            address.sin_port = htons((uint16_t) (6000 + number));
            if (s >= 0 && ::bind(s, reinterpret_cast<const sockaddr*>(&address), sizeof(address)) == 0
                && ::listen(s, 16) == 0)
            {
                fd = s;
                name = "127.0.0.1:" + std::to_string(number);
            }
            else if (s >= 0)
                ::close(s);
        }
    }
    ~SilentDisplay() { close(); }
    void close()
    {
        if (fd >= 0)
            ::close(fd);
        fd = -1;
    }
    std::string name;
    int fd = -1;
};

// The step the held display's worker process is at, for its alarm to name. Read in a signal
// handler: a pointer to a string literal, swapped whole.
std::atomic<const char*> heldDisplayStep{ "starting" };
static_assert(std::atomic<const char*>::is_always_lock_free);

void sayFromSignal(const char* text)
{
    [[maybe_unused]] const ssize_t written = ::write(STDERR_FILENO, text, std::strlen(text));
}

// Ends the worker process when a step hangs (a free that waits for the display never returns),
// naming the step, with status 3: the test that started it sees it fail. A signal, not a thread
// that waits: it fires whatever state the process is in, its end too (the framework's statics
// going, the threads left behind waited for), and its handler makes only the calls that are safe
// there, with no lock nor allocation that a stuck thread could hold.
extern "C" void endHeldDisplayWorker(int)
{
    sayFromSignal("the worker's alarm: still ");
    sayFromSignal(heldDisplayStep.load());
    sayFromSignal("\n");
    ::_exit(3);
}

// Armed for the rest of the process: it is never called off, and the process' end is bounded too.
void armHeldDisplayAlarm(unsigned seconds)
{
    struct sigaction action = {};
    action.sa_handler = endHeldDisplayWorker;
    sigemptyset(&action.sa_mask);
    ::sigaction(SIGALRM, &action, nullptr);
    ::alarm(seconds);
}

// Where each thread of a process waits, as the kernel tells it: what a test that gives up on a
// process names, whatever it was doing.
std::string whereThreadsWait(pid_t pid)
{
    std::string where;
    const juce::File tasks("/proc/" + juce::String(pid) + "/task");
    for (const auto& task : tasks.findChildFiles(juce::File::findDirectories, false))
        where += "\n  " + task.getChildFile("comm").loadFileAsString().trim().toStdString() + ": "
                 + task.getChildFile("wchan").loadFileAsString().trim().toStdString();
    return where;
}

float heldDisplaySine(size_t frame, size_t)
{
    return (float) (0.5 * std::sin(2.0 * juce::MathConstants<double>::pi * 1000.0 * (double) frame / kLv2Rate));
}
} // namespace

// Run in a process of its own (below): the plug-in's framework starts there with the silent
// display, which its message thread opens as the first instance is made.
TEST(RawLv2HeldDisplay, DISABLED_FreesAndMakesInstancesWhileTheDisplayDoesNotAnswer)
{
    // Gone last of the test's own: what follows is the process' end (the framework's statics going,
    // the threads left behind waited for), which the alarm bounds too.
    struct Leaving
    {
        ~Leaving() { heldDisplayStep = "leaving the process"; }
    } leaving;
    heldDisplayStep = "loading the plug-in";
    armHeldDisplayAlarm(60);
    SilentDisplay display;
    ASSERT_GE(display.fd, 0) << "no port free for a display";
    ::setenv("DISPLAY", display.name.c_str(), 1);
    ASSERT_NE(bundle().descriptor, nullptr);
    UridMap urids;
    const auto freed = [](std::unique_ptr<Instance>& instance) {
        const auto start = std::chrono::steady_clock::now();
        instance.reset();
        return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
    };
    // Makes an instance, plays a sine through it and returns the peak of its last block, with
    // the instance freed and the times its making and its free took.
    const auto playAndFree = [&](const char* making, const char* freeing, double& makeMs, double& freeMs) {
        heldDisplayStep = making;
        const auto start = std::chrono::steady_clock::now();
        auto instance = std::make_unique<Instance>(urids);
        makeMs = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
        if (! instance->valid())
            return -1.0;
        double level = 0.0;
        for (size_t block = 0; block < 40; ++block)
        {
            instance->feed(heldDisplaySine, block * kLv2Block, kLv2Block);
            instance->run();
        }
        for (float x : instance->output(0))
            level = std::max(level, (double) std::abs(x));
        heldDisplayStep = freeing;
        freeMs = freed(instance);
        return level;
    };

    double firstMake = 0.0, secondMake = 0.0, afterMake = 0.0;
    double firstFree = 0.0, secondFree = 0.0, afterFree = 0.0;
    const double first = playAndFree("making the first instance", "freeing the first instance", firstMake, firstFree);
    // The thread left opening the display still holds it: the next instance is made and plays.
    const double second =
        playAndFree("making the second instance", "freeing the second instance", secondMake, secondFree);
    // Once the display lets go (here: it closes), the threads left behind end, and with them the
    // framework; an instance made after them starts it again.
    display.close();
    const double after = playAndFree("making an instance after the display closed",
                                     "freeing the instance made after the display closed", afterMake, afterFree);
    std::fprintf(stderr, "frees with the display silent: %.1f ms, %.1f ms; after it closed: %.1f ms\n", firstFree,
                 secondFree, afterFree);
    std::fprintf(stderr, "makings: %.1f ms, %.1f ms; after it closed: %.1f ms\n", firstMake, secondMake, afterMake);
    std::fprintf(stderr, "peak of the last block: %.3f, %.3f, %.3f\n", first, second, after);
    // A free, four seconds, as the frees after a switch: one that waits for the display waits for
    // good. A making that waits for it waits the whole ten seconds the framework gives its message
    // thread to start, on top of its own work, and so does each of the two made while the display
    // is silent (10.0 and 10.2 s with the thread's old order): the shorter of them below that
    // shows neither waited. Either alone can run past it on a loaded machine (the first took
    // 11.2 s once in the address sanitizer's tree, six at once beside the host tests, load 17 on
    // 8 cores); the shorter took 5.2 s at most in 124 such runs.
    const double frameworksThreadStartMs = 10000.0;
    const bool ok = first > 0.3 && second > 0.3 && after > 0.3 && firstFree < 4000.0 && secondFree < 4000.0
                    && afterFree < 4000.0 && std::min(firstMake, secondMake) < frameworksThreadStartMs;
    EXPECT_TRUE(ok);
}

// A display that accepts the connection and never answers (a virtual one that has just started)
// holds the framework's display open, which the plug-in's message thread makes as it starts.
// Freeing the last instance stops that thread: it must not wait for the display, and the
// instances made after it play as before.
TEST(RawLv2HeldDisplay, FreeingTheLastInstanceDoesNotWaitForADisplayThatNeverAnswers)
{
    const pid_t child = orvtest::spawnSelfRunning(
        "RawLv2HeldDisplay.DISABLED_FreesAndMakesInstancesWhileTheDisplayDoesNotAnswer", "ORV_HELD_DISPLAY_", {});
    ASSERT_GT(child, 0);
    // The child's alarm ends a hang from the start of its test to its end; this bound, past the
    // alarm's, ends one where the alarm cannot (before the test starts), naming where its
    // threads were.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(120);
    int status = 0;
    pid_t ended = 0;
    while ((ended = ::waitpid(child, &status, WNOHANG)) == 0 && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    if (ended == 0)
    {
        const std::string where = whereThreadsWait(child);
        ::kill(child, SIGKILL);
        ::waitpid(child, &status, 0);
        FAIL() << "the child never ended, nor did its alarm end it; its threads waited in:" << where;
    }
    ASSERT_TRUE(WIFEXITED(status)) << "the child ended by signal " << (WIFSIGNALED(status) ? WTERMSIG(status) : 0);
    EXPECT_EQ(WEXITSTATUS(status), 0) << "a step never ended (3: the child's alarm names it) or an instance did not "
                                         "play or took too long (1): see the child's lines above";
}
