// Development tool around the product window, run without a host:
//
//   orv_window_tool layout <scale> [display-shown | display-hidden]
//       opens the window offscreen at a GUI scale and prints the bounds of its controls, relative
//       to the window, one "name x y width height" line each ("editor" is the window itself, the
//       frame's controls by their member names, the window's own by their component ids, a band
//       strip's ending in the band's number as the window shows it: "bandOnButton3"), then
//       "displayShown 1" or "0",
//       "stateTag <element name>" and "state <the state as one line>", as the window copies it.
//       Without a display option the display is as a new instance has it.
//   orv_window_tool settings <scale>
//       opens the settings dialog from the window the way its settings button does and prints the
//       bounds of the dialog's page buttons, of the graphics page's controls (as they lie once
//       that page is shown) and of its close button relative to the dialog window ("dialog" is
//       the window itself), then "title <window title>". Needs an X display: the dialog is a desktop window;
//       without one the tool says so and exits with 1.
//   orv_window_tool picture <file.png>
//       renders the window at 100 % with its display shown into a PNG (the README's picture).
//
// The end-to-end script reads the first two so that it clicks where the layout code puts the
// controls rather than at coordinates copied by hand. Every run uses a settings folder of its
// own, so neither the user's settings nor the script's application see its changes.
#include <juce_audio_processors/juce_audio_processors.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <set>
#include <unistd.h>

#include "params/EqualiserParameters.h"
#include "ui/frame/StateText.h"
#include "ui/frame/overlays/ORVDialog.h"
#include "ui/frame/settings/SettingsOverlay.h"
#include "ui/product/OrvanelTessalyMAudioProcessorEditor.h"

namespace
{
using orv::OrvanelTessalyMAudioProcessor;
using orv::OrvanelTessalyMAudioProcessorEditor;

// The product window with its refresh clock stopped (no message loop runs here; frames are
// driven by hand).
class ToolEditor : public OrvanelTessalyMAudioProcessorEditor
{
public:
    ToolEditor(OrvanelTessalyMAudioProcessor& p) : OrvanelTessalyMAudioProcessorEditor(p, p.getEditorViewByte())
    {
        timerThread.stopThread(5000);
    }
};

void printBounds(const char* name, juce::Rectangle<int> r)
{
    std::printf("%s %d %d %d %d\n", name, r.getX(), r.getY(), r.getWidth(), r.getHeight());
}

// Where a control lies in the coordinates of one of its ancestors (the window or the dialog).
juce::Rectangle<int> boundsIn(juce::Component& ancestor, juce::Component& c)
{
    return ancestor.getLocalArea(&c, c.getLocalBounds());
}

// A fresh settings folder for this run, set before the framework or the processor reads it.
juce::String useOwnSettingsFolder()
{
    char folder[] = "/tmp/orv-window-tool-XXXXXX";
    if (::mkdtemp(folder) == nullptr)
        return {};
    ::setenv("XDG_CONFIG_HOME", folder, 1);
    return folder;
}

enum class DisplayChoice
{
    asDefault,
    shown,
    hidden
};

std::unique_ptr<OrvanelTessalyMAudioProcessor> makeProcessor(DisplayChoice display)
{
    auto p = std::make_unique<OrvanelTessalyMAudioProcessor>();
    juce::AudioProcessor::BusesLayout layout;
    layout.inputBuses.add(juce::AudioChannelSet::stereo());
    layout.outputBuses.add(juce::AudioChannelSet::stereo());
    p->setBusesLayout(layout);
    p->setRateAndBufferSizeDetails(48000.0, 512);
    p->prepareToPlay(48000.0, 512);
    if (display != DisplayChoice::asDefault)
        p->getParamManager()
            .getParameter(orv::EqParam::showFreqMagnitudeParam)
            .setValue(display == DisplayChoice::shown ? 1.0 : 0.0, true);
    return p;
}

int printLayout(float scale, DisplayChoice display)
{
    auto processor = makeProcessor(display);
    ToolEditor editor(*processor);
    editor.setGuiScale(scale);
    if (std::abs(editor.getGuiScale() - scale) > 0.001f)
    {
        std::fprintf(stderr, "the window has no scale %g\n", (double) scale);
        return 1;
    }
    printBounds("editor", editor.getLocalBounds());
    // Every control by its component id: the header's, the panel and the window's own, whose
    // rows give them theirs.
    std::set<juce::String> printed;
    const std::function<void(juce::Component&)> printNamed = [&](juce::Component& parent) {
        for (auto* c : parent.getChildren())
        {
            const juce::String id = c->getComponentID();
            if (id.isNotEmpty() && printed.insert(id).second)
                printBounds(id.toRawUTF8(), boundsIn(editor, *c));
            printNamed(*c);
        }
    };
    printNamed(editor);
    bool allFound = true;
    orv::ProductControl::forEach(
        [&](const orv::ProductControl& row, int band) { allFound = allFound && printed.count(row.idFor(band)) == 1; });
    if (! allFound)
    {
        std::fprintf(stderr, "a control of the window has no component of its id\n");
        return 1;
    }
    const bool shown = processor->getParamManager().getParameter(orv::EqParam::showFreqMagnitudeParam).getBoolValue();
    std::printf("displayShown %d\n", shown ? 1 : 0);
    std::printf("stateTag %s\n", OrvanelTessalyMAudioProcessor::kStateTag);
    std::printf("state %s\n", orv::StateText::make(processor->getParamController()).toRawUTF8());
    return 0;
}

int printSettingsLayout(float scale)
{
    // The dialog is a desktop window; without a display there is nothing to measure.
    if (juce::Desktop::getInstance().getDisplays().getPrimaryDisplay() == nullptr)
    {
        std::fprintf(stderr, "orv_window_tool settings needs a display (run it under xvfb-run)\n");
        return 1;
    }
    auto processor = makeProcessor(DisplayChoice::asDefault);
    ToolEditor editor(*processor);
    editor.setGuiScale(scale);
    editor.openSettingsPage();
    auto* dialog = editor.getDialog();
    auto* page = dynamic_cast<orv::SettingsOverlay*>(editor.getDialogOverlay());
    if (dialog == nullptr || page == nullptr)
    {
        std::fprintf(stderr, "the settings dialog did not open\n");
        return 1;
    }
    printBounds("dialog", dialog->getLocalBounds());
    for (int k = 0; k < orv::SettingsOverlay::numPages; ++k)
    {
        const auto name = "pageButtons[" + juce::String(k) + "]";
        printBounds(name.toRawUTF8(), boundsIn(*dialog, page->pageButtons[k]));
    }
    // A page's controls have a place in the dialog only while the page is shown.
    page->showPage(orv::SettingsOverlay::graphicsPage);
    printBounds("scale100Toggle", boundsIn(*dialog, page->scale100Toggle));
    printBounds("scale125Toggle", boundsIn(*dialog, page->scale125Toggle));
    printBounds("scale150Toggle", boundsIn(*dialog, page->scale150Toggle));
    if (auto* close = dialog->getCloseButton())
        printBounds("closeButton", boundsIn(*dialog, *close));
    std::printf("title %s\n", dialog->getName().toRawUTF8());
    return 0;
}

int writePicture(const juce::File& target)
{
    auto processor = makeProcessor(DisplayChoice::shown);
    ToolEditor editor(*processor);
    editor.setGuiScale(1.0f);
    // The first frames lift the start-up curtain; later ones fill the display from the audio
    // side's answers, which arrive one frame after they are asked for.
    for (int frame = 0; frame < 10; ++frame)
        editor.timerTick();
    const auto image = editor.createComponentSnapshot(editor.getLocalBounds(), true, 1.0f);

    juce::TemporaryFile temp(target);
    {
        juce::FileOutputStream out(temp.getFile());
        juce::PNGImageFormat png;
        if (! out.openedOk() || ! png.writeImageToStream(image, out))
        {
            std::fprintf(stderr, "cannot write %s\n", temp.getFile().getFullPathName().toRawUTF8());
            return 1;
        }
    }
    if (! temp.overwriteTargetFileWithTemporary())
    {
        std::fprintf(stderr, "cannot replace %s\n", target.getFullPathName().toRawUTF8());
        return 1;
    }
    std::printf("%s %d x %d\n", target.getFullPathName().toRawUTF8(), image.getWidth(), image.getHeight());
    return 0;
}

int usage()
{
    std::fprintf(stderr, "usage: orv_window_tool layout <scale> [display-shown | display-hidden]\n"
                         "       orv_window_tool settings <scale>\n"
                         "       orv_window_tool picture <file.png>\n");
    return 2;
}
} // namespace

int main(int argc, char** argv)
{
    if (argc < 3)
        return usage();
    const juce::String command(argv[1]);
    const juce::String argument(argv[2]);
    const juce::String option(argc > 3 ? argv[3] : "");

    const juce::String settingsFolder = useOwnSettingsFolder();
    if (settingsFolder.isEmpty())
    {
        std::fprintf(stderr, "cannot make a temporary settings folder\n");
        return 1;
    }

    int result = 2;
    {
        juce::ScopedJuceInitialiser_GUI framework;
        if (command == "layout" && option.isEmpty())
            result = printLayout(argument.getFloatValue(), DisplayChoice::asDefault);
        else if (command == "layout" && (option == "display-shown" || option == "display-hidden"))
            result = printLayout(argument.getFloatValue(),
                                 option == "display-shown" ? DisplayChoice::shown : DisplayChoice::hidden);
        else if (command == "settings" && option.isEmpty())
            result = printSettingsLayout(argument.getFloatValue());
        else if (command == "picture" && option.isEmpty())
            result = writePicture(juce::File::getCurrentWorkingDirectory().getChildFile(argument));
        else
            result = usage();
    }
    juce::File(settingsFolder).deleteRecursively();
    return result;
}
