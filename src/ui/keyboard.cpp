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
    ImGuiID list = 0;  // the tab list it belongs to, if any
};

struct TabOrder {
    int frame = -1;
    TabGroup group = TabGroup::MainPanel;
    ImGuiID list = 0;                       // the tab list being drawn
    std::vector<TabStop> stops;             // the frame's, in drawing order
    std::map<ImGuiID, ImGuiID> lastInList;  // per tab list, the control focused there last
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

void beginTabList(ImGuiID id) { tabOrder().list = id; }

void endTabList() { tabOrder().list = 0; }

namespace {

// The modal window whose controls alone take Tab, or nullptr; `keysElsewhere` when a popup that
// keeps the keys (a drop-down, also one over a modal) is open.
ImGuiWindow* tabbingModal(bool& keysElsewhere) {
    ImGuiContext& g = *GImGui;
    keysElsewhere = false;
    if (!ImGui::IsPopupOpen("", ImGuiPopupFlags_AnyPopupId)) return nullptr;
    ImGuiWindow* modal = ImGui::GetTopMostPopupModal();
    const ImGuiWindow* top = g.OpenPopupStack.back().Window;
    if (modal == nullptr || (top != nullptr && top != modal)) keysElsewhere = true;
    return modal;
}

// The stop that Tab (or Shift+Tab) goes to from `current`: the stops of one list count as one.
std::size_t nextStop(const std::vector<TabStop>& stops, std::size_t current, bool backwards) {
    const std::size_t count = stops.size();
    const ImGuiID list = stops[current].list;
    std::size_t next = current;
    do {
        next = (next + (backwards ? count - 1 : 1)) % count;
    } while (next != current && list != 0 && stops[next].list == list);
    return next;
}

// Where entering the stop at `index` puts the focus: in a list, its last focused control if it
// is still drawn, else its first.
std::size_t entryOf(const std::vector<TabStop>& stops, std::size_t index, const TabOrder& order) {
    const ImGuiID list = stops[index].list;
    if (list == 0) return index;
    std::size_t first = index;
    while (first > 0 && stops[first - 1].list == list) --first;
    if (const auto last = order.lastInList.find(list); last != order.lastInList.end()) {
        for (std::size_t i = first; i < stops.size() && stops[i].list == list; ++i) {
            if (stops[i].id == last->second) return i;
        }
    }
    return first;
}

}  // namespace

void beginFrame() {
    TabOrder& order = tabOrder();
    std::vector<TabStop> stops = std::move(order.stops);
    const bool fromLastFrame = order.frame == ImGui::GetFrameCount() - 1;
    order.stops.clear();
    order.list = 0;
    order.frame = ImGui::GetFrameCount();
    const ImGuiID navId = GImGui->NavId;
    for (const TabStop& stop : stops) {
        if (stop.list != 0 && stop.id == navId) order.lastInList[stop.list] = stop.id;
    }
    const ImGuiIO& io = ImGui::GetIO();
    bool keysElsewhere = false;
    const ImGuiWindow* modal = tabbingModal(keysElsewhere);
    if (!fromLastFrame || stops.empty() || !tabPressed(io) || keysElsewhere) return;
    if (modal != nullptr) {
        std::erase_if(stops, [modal](const TabStop& stop) { return stop.window != modal->ID; });
        if (stops.empty()) return;
    }

    std::stable_sort(stops.begin(), stops.end(), [](const TabStop& a, const TabStop& b) { return a.group < b.group; });
    // A focus that is not shown (ImGui's default one, or one a click left) is no place to start
    // from: the first Tab goes to the first control.
    const ImGuiID current = GImGui->NavDisableHighlight ? 0 : navId;
    const auto at =
        std::find_if(stops.begin(), stops.end(), [current](const TabStop& stop) { return stop.id == current; });
    std::size_t next = 0;
    if (at == stops.end()) {
        next = io.KeyShift ? stops.size() - 1 : 0;
    } else {
        next = nextStop(stops, static_cast<std::size_t>(at - stops.begin()), io.KeyShift);
    }
    focus(stops[entryOf(stops, next, order)]);
}

void addTabStop(ImGuiID id, ImVec2 min, ImVec2 max) {
    ImGuiContext& g = *GImGui;
    if (id == 0 || g.CurrentWindow == nullptr || (g.CurrentItemFlags & ImGuiItemFlags_Disabled) != 0) return;
    TabOrder& order = tabOrder();
    order.stops.push_back(TabStop{order.group, id, g.CurrentWindow->ID, g.CurrentWindow->DC.NavFocusScopeIdCurrent,
                                  ImRect(min, max), order.list});
}

void addLastItemAsTabStop() { addTabStop(ImGui::GetItemID(), ImGui::GetItemRectMin(), ImGui::GetItemRectMax()); }

}  // namespace lapsong::keyboard
