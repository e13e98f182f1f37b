#include "ui/keyboard.h"

#include <imgui_internal.h>

#include <algorithm>
#include <map>
#include <vector>

namespace lapsong::keyboard {
namespace {

struct TabStop {
    TabGroup group;
    ImGuiID id;
    ImGuiID window;  // looked up again when used: a window may be gone by then
    ImGuiID focusScope;
    ImRect rect;
};

struct TabOrder {
    int frame = -1;
    TabGroup group = TabGroup::MainPanel;
    std::vector<TabStop> stops;  // the frame's, in drawing order
};

// One per ImGui context: the tests run several windows side by side.
TabOrder& tabOrder() {
    static std::map<ImGuiContext*, TabOrder> orders;
    return orders[ImGui::GetCurrentContext()];
}

bool tabPressed(const ImGuiIO& io) {
    return ImGui::IsKeyPressed(io.KeyMap[ImGuiKey_Tab], true) && !io.KeyCtrl && !io.KeyAlt;
}

void focus(const TabStop& stop) {
    ImGuiContext& g = *GImGui;
    ImGuiWindow* window = ImGui::FindWindowByID(stop.window);
    if (window == nullptr) return;
    ImGui::FocusWindow(window);
    ImGui::SetNavID(stop.id, ImGuiNavLayer_Main, stop.focusScope, ImGui::WindowRectAbsToRel(window, stop.rect));
    ImGui::ScrollToRectEx(window, stop.rect, ImGuiScrollFlags_KeepVisibleEdgeY);
    // As after an arrow key: the focus shows, and the pointer no longer decides what is hovered.
    g.NavDisableHighlight = false;
    g.NavDisableMouseHover = true;
}

}  // namespace

void setTabGroup(TabGroup group) { tabOrder().group = group; }

void beginFrame() {
    TabOrder& order = tabOrder();
    std::vector<TabStop> stops = std::move(order.stops);
    const bool fromLastFrame = order.frame == ImGui::GetFrameCount() - 1;
    order.stops.clear();
    order.frame = ImGui::GetFrameCount();
    const ImGuiIO& io = ImGui::GetIO();
    // An open drop-down keeps the keys to itself.
    if (!fromLastFrame || stops.empty() || !tabPressed(io) || ImGui::IsPopupOpen("", ImGuiPopupFlags_AnyPopupId))
        return;

    std::stable_sort(stops.begin(), stops.end(), [](const TabStop& a, const TabStop& b) { return a.group < b.group; });
    // A focus that is not shown (ImGui's default one, or one a click left) is no place to start
    // from: the first Tab goes to the first control.
    const ImGuiID current = GImGui->NavDisableHighlight ? 0 : GImGui->NavId;
    const auto at =
        std::find_if(stops.begin(), stops.end(), [current](const TabStop& stop) { return stop.id == current; });
    const auto count = static_cast<std::ptrdiff_t>(stops.size());
    std::ptrdiff_t next = 0;
    if (at == stops.end()) {
        next = io.KeyShift ? count - 1 : 0;
    } else {
        next = ((at - stops.begin()) + (io.KeyShift ? count - 1 : 1)) % count;
    }
    focus(stops[static_cast<std::size_t>(next)]);
}

void addTabStop(ImGuiID id, ImVec2 min, ImVec2 max) {
    ImGuiContext& g = *GImGui;
    if (id == 0 || g.CurrentWindow == nullptr || (g.CurrentItemFlags & ImGuiItemFlags_Disabled) != 0) return;
    TabOrder& order = tabOrder();
    order.stops.push_back(
        TabStop{order.group, id, g.CurrentWindow->ID, g.CurrentWindow->DC.NavFocusScopeIdCurrent, ImRect(min, max)});
}

void addLastItemAsTabStop() { addTabStop(ImGui::GetItemID(), ImGui::GetItemRectMin(), ImGui::GetItemRectMax()); }

}  // namespace lapsong::keyboard
