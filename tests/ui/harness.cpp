/*
 * Runs the app's UI headlessly in its own ImGui context. It feeds in synthetic mouse, keyboard and
 * display input and records every labelled item drawn through the widgets observer, so tests can
 * find items by label and inspect the draw data. UiHarness owns the context and steps one frame at
 * a time. WindowHarness wraps it with an App, a drive job and fake services, and turns clicks and
 * key presses into sequences of frames. Fonts come from one process-wide atlas per scale, shared
 * by every context at that scale. Queries see only what the last frame recorded, so a state change
 * shows up only after another frame is drawn.
 */
#include "ui/harness.h"

#include <imgui_internal.h>

#include <algorithm>
#include <cfloat>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <memory>
#include <utility>

#include "ui/frame.h"
#include "ui/keyboard.h"
#include "ui/theme.h"
#include "ui/widgets.h"

namespace lapsong::testing {
namespace {

// Sizes in points. load multiplies each by pixels per point, so at scale 2 the small font is built
// at 24 pixels.
constexpr float kBodySize = 15.0f;
constexpr float kSmallSize = 12.0f;
constexpr float kHeadingSize = 20.0f;
constexpr float kMonospaceSize = 14.0f;

// One atlas holds all four fonts for a given scale. ranges is a member because ImGui reads the
// glyph-range array until the atlas is built, so it has to outlive the load calls.
struct SharedAtlas {
    ImFontAtlas atlas;
    ImVector<ImWchar> ranges;
    Fonts fonts;
    float scale;

    explicit SharedAtlas(float pixelsPerPoint) : scale(pixelsPerPoint) {
        ImFontGlyphRangesBuilder builder;
        builder.AddRanges(atlas.GetGlyphRangesDefault());
        // Adds the punctuation that labels use, such as the ellipsis in "Browse…", plus U+FFFD, on
        // top of the default Latin ranges.
        builder.AddText("…•–—’“”");
        builder.AddChar(0xFFFD);
        builder.BuildRanges(&ranges);
        fonts.body = load(LAPSONG_HARNESS_FONT, kBodySize);
        fonts.small = load(LAPSONG_HARNESS_FONT, kSmallSize);
        fonts.heading = load(LAPSONG_HARNESS_FONT, kHeadingSize);
        fonts.monospace = load(LAPSONG_HARNESS_MONO_FONT, kMonospaceSize);
        fonts.pixelsPerPoint = scale;
        unsigned char* pixels = nullptr;
        int width = 0;
        int height = 0;
        // Fetching the texture data builds the atlas here, so every context created on it later
        // starts with the fonts already baked.
        atlas.GetTexDataAsAlpha8(&pixels, &width, &height);
    }

    ImFont* load(const char* path, float size) {
        ImFont* font = atlas.AddFontFromFileTTF(path, size * scale, nullptr, ranges.Data);
        if (font == nullptr) {
            std::fprintf(stderr, "cannot load the harness font %s\n", path);
            // A font that fails to load ends the whole test run at once instead of letting tests
            // run with no fonts.
            std::abort();
        }
        return font;
    }
};

SharedAtlas& sharedAtlas(float pixelsPerPoint) {
    // The map is keyed by the exact float scale and keeps every atlas alive for the whole process,
    // so contexts that borrow an atlas never outlive it. Asking again for the same scale returns
    // the existing atlas without rebuilding it.
    static std::map<float, std::unique_ptr<SharedAtlas>> shared;
    std::unique_ptr<SharedAtlas>& atlas = shared[pixelsPerPoint];
    if (!atlas) atlas = std::make_unique<SharedAtlas>(pixelsPerPoint);
    return *atlas;
}

// True when the two rectangles share some area (touching edges do not count).
bool overlaps(ImVec2 minA, ImVec2 maxA, ImVec2 minB, ImVec2 maxB) {
    // The comparisons are strict: [0,10] and [10,20] on x give 0 < 20 but 10 < 10 fails, so no
    // overlap.
    return minA.x < maxB.x && minB.x < maxA.x && minA.y < maxB.y && minB.y < maxA.y;
}

// vertices point into the draw list's vertex buffer and are valid only until the next frame
// replaces the draw data.
struct Triangle {
    const ImDrawVert* vertices[3];
    ImVec2 min;
    ImVec2 max;
};

// Calls `visit` for every triangle of the last frame that its draw command does not clip away.
// Only the draw lists of windows whose name contains `window`.
template <typename Visit>
void forEachDrawnTriangle(std::string_view window, Visit visit) {
    const ImDrawData* data = ImGui::GetDrawData();
    if (data == nullptr) return;
    for (int list = 0; list < data->CmdListsCount; ++list) {
        const ImDrawList* drawList = data->CmdLists[list];
        // Windows are matched by substring of the draw list's owner name. An empty `window` is
        // found in every name, so every list is visited.
        const std::string_view owner = drawList->_OwnerName != nullptr ? drawList->_OwnerName : "";
        if (owner.find(window) == std::string_view::npos) continue;
        for (const ImDrawCmd& command : drawList->CmdBuffer) {
            const ImVec2 clipMin(command.ClipRect.x, command.ClipRect.y);
            const ImVec2 clipMax(command.ClipRect.z, command.ClipRect.w);
            // Each group of three indices is one triangle; the i + 2 bound stops before an
            // incomplete group.
            for (unsigned int i = 0; i + 2 < command.ElemCount; i += 3) {
                Triangle triangle{};
                triangle.min = ImVec2(FLT_MAX, FLT_MAX);
                triangle.max = ImVec2(-FLT_MAX, -FLT_MAX);
                for (unsigned int corner = 0; corner < 3; ++corner) {
                    const auto index = drawList->IdxBuffer[static_cast<int>(command.IdxOffset + i + corner)];
                    // Indices are relative to the command's VtxOffset, so it is added before the
                    // vertex buffer is read.
                    const ImDrawVert& vertex = drawList->VtxBuffer[static_cast<int>(command.VtxOffset + index)];
                    triangle.vertices[corner] = &vertex;
                    triangle.min = ImMin(triangle.min, vertex.pos);
                    triangle.max = ImMax(triangle.max, vertex.pos);
                }
                // A flat triangle (a hairline) still counts when it lies across the clip rectangle.
                const ImVec2 grownMax(std::max(triangle.max.x, triangle.min.x + 0.01f),
                                      std::max(triangle.max.y, triangle.min.y + 0.01f));
                if (overlaps(triangle.min, grownMax, clipMin, clipMax)) visit(triangle);
            }
        }
    }
}

}  // namespace

UiHarness::UiHarness(ImVec2 displaySize, float pixelsPerPoint)
    : context_(ImGui::CreateContext(&sharedAtlas(pixelsPerPoint).atlas)), fonts_(sharedAtlas(pixelsPerPoint).fonts) {
    ImGui::SetCurrentContext(context_);
    ImGuiIO& io = ImGui::GetIO();
    // With no ini or log file, tests neither load nor save window layout between runs.
    io.IniFilename = nullptr;
    io.LogFilename = nullptr;
    io.DisplaySize = displaySize;
    // A fixed 60-per-second time step keeps time-based behavior the same on every run.
    io.DeltaTime = 1.0f / 60.0f;
    io.ConfigFlags |= ImGuiConfigFlags_NavEnableKeyboard;
    io.FontDefault = fonts_.body;
    // An identity key map lets setKeyDown index KeysDown directly with ImGuiKey values.
    for (int key = 0; key < ImGuiKey_COUNT; ++key) io.KeyMap[key] = key;
    theme::applyTheme(ImGui::GetStyle(), pixelsPerPoint);
}

UiHarness::~UiHarness() { ImGui::DestroyContext(context_); }

const Fonts& UiHarness::fonts() const { return fonts_; }

void UiHarness::frame(const std::function<void()>& draw) {
    // Several harnesses can exist at once, so every entry point makes this context current first.
    ImGui::SetCurrentContext(context_);
    // items_ is cleared on each frame, so queries only ever see the last frame's items, in drawing
    // order.
    items_.clear();
    widgets::setItemObserver([this](std::string_view label, ImVec2 min, ImVec2 max) {
        items_.push_back(FoundItem{std::string(label), min, max, ImGui::GetCurrentWindow()->Name, ImGui::GetItemID()});
    });
    // The theme's scale is set before every frame, so each harness draws at its own scale
    // regardless of what was drawn before it.
    theme::setPixelsPerPoint(fonts_.pixelsPerPoint);
    keyboard::mapActivationKeys(ImGui::GetIO());
    ImGui::NewFrame();
    draw();
    ImGui::Render();
    // The observer captures `this`, so it is removed once the frame ends and no later drawing can
    // reach this harness.
    widgets::setItemObserver(nullptr);
    cursor_ = ImGui::GetMouseCursor();
}

void UiHarness::setDisplaySize(ImVec2 size) {
    ImGui::SetCurrentContext(context_);
    ImGui::GetIO().DisplaySize = size;
}

void UiHarness::setMousePos(ImVec2 position) {
    ImGui::SetCurrentContext(context_);
    ImGui::GetIO().MousePos = position;
}

void UiHarness::setMouseDown(int button, bool down) {
    ImGui::SetCurrentContext(context_);
    ImGui::GetIO().MouseDown[button] = down;
}

void UiHarness::setKeyDown(ImGuiKey key, bool down) {
    ImGui::SetCurrentContext(context_);
    ImGui::GetIO().KeysDown[key] = down;
}

void UiHarness::setModifiers(bool ctrl, bool shift, bool alt) {
    ImGui::SetCurrentContext(context_);
    ImGuiIO& io = ImGui::GetIO();
    io.KeyCtrl = ctrl;
    io.KeyShift = shift;
    io.KeyAlt = alt;
}

void UiHarness::setMouseWheel(float steps) {
    ImGui::SetCurrentContext(context_);
    ImGui::GetIO().MouseWheel = steps;
}

// Returns the first window, in the context's window order, whose name contains `part`, as a
// rectangle from Pos to Pos + Size.
std::optional<UiHarness::Rect> UiHarness::windowRect(std::string_view part) const {
    for (const ImGuiWindow* window : context_->Windows) {
        if (std::string_view(window->Name).find(part) != std::string_view::npos) {
            return Rect{window->Pos, ImVec2(window->Pos.x + window->Size.x, window->Pos.y + window->Size.y)};
        }
    }
    return std::nullopt;
}

// The ID that keyboard navigation currently focuses, comparable with FoundItem::id.
ImGuiID UiHarness::navId() const { return context_->NavId; }

std::vector<FoundItem> UiHarness::findAll(std::string_view label) const {
    std::vector<FoundItem> found;
    for (const FoundItem& item : items_) {
        if (item.label == label) found.push_back(item);
    }
    return found;
}

// Returns the first match in drawing order. findAll keeps the same order, which is the order that
// click's index counts in.
std::optional<FoundItem> UiHarness::find(std::string_view label) const {
    for (const FoundItem& item : items_) {
        if (item.label == label) return item;
    }
    return std::nullopt;
}

std::vector<std::string> UiHarness::labelsStartingWith(std::string_view prefix) const {
    std::vector<std::string> labels;
    for (const FoundItem& item : items_) {
        if (item.label.starts_with(prefix)) labels.push_back(item.label);
    }
    return labels;
}

// Each color is listed once, in the order it is first met. The area test uses the triangle's true
// extent, not the widened one.
std::vector<ImU32> UiHarness::colorsIn(ImVec2 min, ImVec2 max, std::string_view window) const {
    ImGui::SetCurrentContext(context_);
    std::vector<ImU32> colors;
    forEachDrawnTriangle(window, [&](const Triangle& triangle) {
        if (!overlaps(triangle.min, triangle.max, min, max)) return;
        for (const ImDrawVert* vertex : triangle.vertices) {
            if (std::find(colors.begin(), colors.end(), vertex->col) == colors.end()) colors.push_back(vertex->col);
        }
    });
    return colors;
}

std::vector<ImVec2> UiHarness::verticesOfColor(ImU32 color) const {
    ImGui::SetCurrentContext(context_);
    std::vector<ImVec2> positions;
    // The empty window name matches every draw list, so the whole frame is searched.
    forEachDrawnTriangle("", [&](const Triangle& triangle) {
        for (const ImDrawVert* vertex : triangle.vertices) {
            if (vertex->col == color) positions.push_back(vertex->pos);
        }
    });
    return positions;
}

WindowHarness::WindowHarness(App initial, ImVec2 displaySize, float pixelsPerPoint)
    : app(std::move(initial)), ui(displaySize, pixelsPerPoint) {
    // The fake folder picker counts its calls and returns whatever pickedFolder holds at that
    // moment, so a test sets it before clicking.
    services.pickFolder = [this]() {
        ++pickFolderCalls;
        return pickedFolder;
    };
    services.openLink = [this](const std::string& address) { openedLinks.push_back(address); };
}

void WindowHarness::frames(int count) {
    for (int i = 0; i < count; ++i) {
        ui.frame([this] { drawFrame(app, job, services, ui.fonts()); });
    }
}

void WindowHarness::finishDriveWork() {
    // Blocks until the background drive job ends, then draws one frame so the app takes up its
    // result.
    job.waitUntilEnded();
    frames();
}

bool WindowHarness::click(std::string_view label, std::size_t index) {
    const std::vector<FoundItem> found = ui.findAll(label);
    // Returns false when there are fewer than index + 1 matches, for example index 3 with three
    // Restore buttons.
    if (index >= found.size()) return false;
    clickAt(found[index].center());
    return true;
}

void WindowHarness::clickAt(ImVec2 position, int button) {
    moveTo(position);
    // Press and release are drawn in separate frames, so ImGui sees the button go down and then
    // up, which it counts as a click.
    press(button);
    release(button);
}

void WindowHarness::moveTo(ImVec2 position) {
    ui.setMousePos(position);
    // Hovering settles one frame after the pointer arrives (ImGui finds the window under the
    // pointer from the previous frame's windows), as in the program, which draws extra frames
    // after input.
    frames(2);
}

void WindowHarness::press(int button) {
    ui.setMouseDown(button, true);
    frames();
}

void WindowHarness::release(int button) {
    ui.setMouseDown(button, false);
    frames();
}

void WindowHarness::pressKey(ImGuiKey key) {
    ui.setKeyDown(key, true);
    // The key is held for one frame and released in the next, giving exactly one press.
    frames();
    ui.setKeyDown(key, false);
    frames();
}

void WindowHarness::wheel(float steps) {
    ui.setMouseWheel(steps);
    frames();
    // The wheel is reset after one frame, so later frames do not scroll again.
    ui.setMouseWheel(0.0f);
}

}  // namespace lapsong::testing
