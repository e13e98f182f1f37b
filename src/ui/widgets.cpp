/*
 * Draws the program's widgets on ImGui and passes every caller-supplied text through displayText
 * or displayLines first. Those functions replace control bytes with kReplacementCharacter and put
 * right-to-left lines into reading order through a cache that lasts for the whole process. The
 * widgets then draw that shown string themselves with TextUnformatted, RenderTextEllipsis or
 * AddText, so caller text never goes through ImGui's label handling. Most widgets report the
 * string and its rectangle through noteItem to the one observer held in a function-local static.
 * Panels, combos and scroll areas come in begin/end pairs that must be called in order within one
 * frame, and a scroll area carries its measured content height to the next frame through ImGui's
 * state storage.
 */
#include "ui/widgets.h"

#include <fmt/format.h>
#include <imgui_internal.h>

#include <algorithm>
#include <cmath>
#include <unordered_map>
#include <utility>

#include "ui/bidi.h"
#include "ui/keyboard.h"
#include "ui/theme.h"

namespace lapsong::widgets {
namespace {

constexpr std::string_view kReplacementCharacter = "\xEF\xBF\xBD";
// In points, converted to pixels by theme::points; it sets the floor for a scroll area's height
// cap and its width.
constexpr float kMinScrolledSize = 64.0f;

// Shared by both panels: their position and size are set every frame, so the user may not move or
// resize them, and focusing one leaves the window stacking as it is.
constexpr ImGuiWindowFlags kPanelFlags = ImGuiWindowFlags_NoTitleBar | ImGuiWindowFlags_NoResize |
                                         ImGuiWindowFlags_NoMove | ImGuiWindowFlags_NoCollapse |
                                         ImGuiWindowFlags_NoSavedSettings | ImGuiWindowFlags_NoBringToFrontOnFocus;

// Empty until setItemObserver is called, and both noteItem overloads check that before calling it.
ItemObserver& observer() {
    static ItemObserver instance;
    return instance;
}

bool isControl(char c) {
    // The cast keeps UTF-8 bytes 0x80 and above from turning negative, so they never count as
    // controls: 0x09 gives true, 0xC3 gives false.
    const auto byte = static_cast<unsigned char>(c);
    return byte < 0x20 || byte == 0x7F;
}

const char* end(const std::string& text) { return text.data() + text.size(); }

// Works byte by byte, and each control byte grows to the three bytes of kReplacementCharacter, so
// "a\tb" becomes 5 bytes. With keepLineBreaks only '\n' survives, and '\r' is still replaced.
std::string replaceControls(std::string_view text, bool keepLineBreaks) {
    std::string shown;
    shown.reserve(text.size());
    for (const char c : text) {
        if (isControl(c) && !(keepLineBreaks && c == '\n')) {
            shown += kReplacementCharacter;
        } else {
            shown += c;
        }
    }
    return shown;
}

// Right-to-left texts in reading order. FriBidi runs once per text: the few that need it are kept,
// since the same names are drawn frame after frame. Keyed by the text itself, so a kept result is
// never stale; dropped wholesale when it grows past what a large library needs.
const std::string& inReadingOrder(const std::string& text) {
    static std::unordered_map<std::string, std::string> kept;
    constexpr std::size_t kMaxKept = 50'000;
    // References into an unordered_map survive rehashing and are lost only by clear;
    // shownInReadingOrder copies the result at once.
    if (const auto found = kept.find(text); found != kept.end()) return found->second;
    // Clearing before the insert keeps at most kMaxKept entries: at 50,000, the next new text
    // empties the map and becomes its only entry.
    if (kept.size() >= kMaxKept) kept.clear();
    return kept.emplace(text, visualOrder(text)).first->second;
}

std::string shownInReadingOrder(std::string text) {
    // Texts with no right-to-left characters never reach the cache, so left-to-right names do not
    // fill it.
    if (!hasRightToLeft(text)) return text;
    return inReadingOrder(text);
}

}  // namespace

// Control bytes, including line breaks, are replaced first, so the reordering treats the text as
// one line.
std::string displayText(std::string_view text) { return shownInReadingOrder(replaceControls(text, false)); }

// Each line is reordered on its own, so no run is moved across a line break.
std::string displayLines(std::string_view text) {
    const std::string lines = replaceControls(text, true);
    if (lines.find('\n') == std::string::npos) return shownInReadingOrder(lines);
    std::string shown;
    std::size_t start = 0;
    // The `<=` also handles the part after a final break: "ab\n" yields "ab", then "\n", then an
    // empty last part, giving "ab\n" back.
    while (start <= lines.size()) {
        const std::size_t end = std::min(lines.find('\n', start), lines.size());
        shown += shownInReadingOrder(lines.substr(start, end - start));
        // A break is only written where one was found, so nothing is appended at the end.
        if (end < lines.size()) shown += '\n';
        start = end + 1;
    }
    return shown;
}

void text(std::string_view text) {
    const std::string shown = displayText(text);
    ImGui::TextUnformatted(shown.data(), end(shown));
    noteItem(shown);
}

void wrappedText(std::string_view text) {
    const std::string shown = displayLines(text);
    // A wrap position of 0 wraps at the window's content edge; the pop must follow before any
    // other text.
    ImGui::PushTextWrapPos(0.0f);
    ImGui::TextUnformatted(shown.data(), end(shown));
    ImGui::PopTextWrapPos();
    noteItem(shown);
}

void wrappedText(std::string_view text, ImU32 color) {
    ImGui::PushStyleColor(ImGuiCol_Text, color);
    wrappedText(text);
    ImGui::PopStyleColor();
}

bool clippedText(ImDrawList& drawList, ImVec2 min, ImVec2 max, std::string_view text) {
    const std::string shown = displayText(text);
    // Passing false measures the whole text, including anything after "##".
    const ImVec2 size = ImGui::CalcTextSize(shown.data(), end(shown), false);
    ImGui::RenderTextEllipsis(&drawList, min, max, max.x, max.x, shown.data(), end(shown), &size);
    // Example: min.x 10, text 120 wide, max.x 100 gives 130 > 100, so the text was cut. No layout
    // item is added here.
    return min.x + size.x > max.x;
}

// Lays out its own item instead of calling Text, so that the item's width can be capped.
void textCut(std::string_view text, float maxWidth) {
    const std::string shown = displayText(text);
    const ImVec2 size = ImGui::CalcTextSize(shown.data(), end(shown), false);
    const ImGuiWindow* window = ImGui::GetCurrentWindow();
    // The line's text baseline offset aligns this text with framed items on the same line.
    const ImVec2 min(window->DC.CursorPos.x, window->DC.CursorPos.y + window->DC.CurrLineTextBaseOffset);
    // Text 200 wide with maxWidth 150 gives a 150-wide item that is cut; a negative maxWidth gives
    // width 0.
    const float width = std::min(size.x, std::max(maxWidth, 0.0f));
    // ItemSize comes before ItemAdd so the cursor advances even when the item is clipped out of
    // view, which keeps the layout the same.
    ImGui::ItemSize(ImVec2(width, size.y), 0.0f);
    const ImRect box(min, ImVec2(min.x + width, min.y + size.y));
    if (!ImGui::ItemAdd(box, 0)) return;
    ImGui::RenderTextEllipsis(ImGui::GetWindowDrawList(), box.Min, box.Max, box.Max.x, box.Max.x, shown.data(),
                              end(shown), &size);
    tooltipWhenCut(size.x > width, shown);
    noteItem(shown, box.Min, box.Max);
}

// Refers to ImGui's last item, so it must be called right after that item; the tooltip wraps at 40
// font sizes and draws `text` as given, so callers pass already shown text.
void tooltipWhenCut(bool cut, std::string_view text) {
    if (!cut || !ImGui::IsItemHovered()) return;
    ImGui::BeginTooltip();
    ImGui::PushTextWrapPos(ImGui::GetFontSize() * 40.0f);
    ImGui::TextUnformatted(text.data(), text.data() + text.size());
    ImGui::PopTextWrapPos();
    noteItem(text);
    ImGui::EndTooltip();
}

// The label goes to ImGui unchanged, so "##" hides text and sets the identity; this is for the
// program's fixed labels only.
bool button(const char* label) {
    const bool clicked = ImGui::Button(label);
    // Called directly after ImGui::Button, while the button is still ImGui's last item for this
    // call and for noteItem.
    keyboard::addLastItemAsTabStop();
    noteItem(label);
    return clicked;
}

bool smallButton(const char* label) {
    const bool clicked = ImGui::SmallButton(label);
    keyboard::addLastItemAsTabStop();
    noteItem(label);
    return clicked;
}

float buttonWidth(const char* label) {
    // Measures with "##" parts hidden, as Button shows them, and adds horizontal padding on both
    // sides; WrappingRow::smallButton uses the same sum.
    return ImGui::CalcTextSize(label, nullptr, true).x + ImGui::GetStyle().FramePadding.x * 2.0f;
}

void progressBar(float fraction, std::string_view overlay) {
    ImGuiWindow* window = ImGui::GetCurrentWindow();
    // Returns without any layout when ImGui skips the window's items.
    if (window->SkipItems) return;
    const ImGuiStyle& style = ImGui::GetStyle();
    const ImVec2 pos = window->DC.CursorPos;
    const ImVec2 size(ImGui::GetContentRegionAvail().x, ImGui::GetFrameHeight());
    ImRect box(pos, ImVec2(pos.x + size.x, pos.y + size.y));
    // The FramePadding.y baseline lets text on the same line align with the bar.
    ImGui::ItemSize(size, style.FramePadding.y);
    if (!ImGui::ItemAdd(box, 0)) return;

    // Clamped after ItemAdd and before both the fill and the percentage: 1.3 becomes 1 and -0.2
    // becomes 0.
    fraction = ImSaturate(fraction);
    ImGui::RenderFrame(box.Min, box.Max, ImGui::GetColorU32(ImGuiCol_FrameBg), true, style.FrameRounding);
    // Shrinking by the border size keeps the fill inside the frame's border.
    box.Expand(ImVec2(-style.FrameBorderSize, -style.FrameBorderSize));
    ImGui::RenderRectFilledRangeH(window->DrawList, box, ImGui::GetColorU32(ImGuiCol_PlotHistogram), 0.0f, fraction,
                                  style.FrameRounding);

    // Built from the clamped value: 0.456 gives "46%".
    const std::string shown = overlay.empty() ? fmt::format("{:.0f}%", fraction * 100.0f) : displayText(overlay);
    const ImVec2 textSize = ImGui::CalcTextSize(shown.data(), shown.data() + shown.size());
    // Centred, but never starting left of the bar, so a text wider than the bar begins at the
    // bar's left edge.
    const ImVec2 textPos(std::max(box.Min.x, box.GetCenter().x - textSize.x * 0.5f),
                         box.GetCenter().y - textSize.y * 0.5f);
    // The same text twice, each copy cut to its part of the bar.
    const float fillEnd = ImLerp(box.Min.x, box.Max.x, fraction);
    ImDrawList& drawList = *window->DrawList;
    const auto drawPart = [&](float from, float to, ImU32 color) {
        // Skips an empty span: with fraction 0, fillEnd equals box.Min.x and only the empty-part
        // copy is drawn.
        if (to <= from) return;
        drawList.PushClipRect(ImVec2(from, box.Min.y), ImVec2(to, box.Max.y), true);
        drawList.AddText(textPos, color, shown.data(), shown.data() + shown.size());
        drawList.PopClipRect();
    };
    drawPart(box.Min.x, fillEnd, theme::kTextOnFill);
    drawPart(fillEnd, box.Max.x, theme::kStrongText);
    noteItem(shown, box.Min, box.Max);
}

void addSpace(float height) { ImGui::SetCursorPosY(ImGui::GetCursorPosY() + theme::points(height)); }

bool collapsingSection(const char* id, std::string_view header) {
    ImGuiWindow* window = ImGui::GetCurrentWindow();
    if (window->SkipItems) return false;
    const ImGuiStyle& style = ImGui::GetStyle();
    const ImVec2 start = ImGui::GetCursorScreenPos();
    // An empty label: the header text is drawn below as plain text, where "##" cannot cut it off.
    const ImGuiID sectionId = window->GetID(id);
    // With an empty label, TreeNodeBehavior draws only the frame and the arrow.
    const bool open = ImGui::TreeNodeBehavior(sectionId, ImGuiTreeNodeFlags_CollapsingHeader, "", "");
    keyboard::addTabStop(sectionId, ImGui::GetItemRectMin(), ImGui::GetItemRectMax());
    // When not visible, the header text is skipped, but the open state is still returned so the
    // caller lays out its content.
    if (!ImGui::IsItemVisible()) return open;
    // Leaves room for the arrow: one font size plus three horizontal paddings from the frame's
    // left edge.
    const ImVec2 textMin(start.x + ImGui::GetFontSize() + style.FramePadding.x * 3.0f, start.y + style.FramePadding.y);
    const ImVec2 itemMax = ImGui::GetItemRectMax();
    const bool cut =
        clippedText(*window->DrawList, textMin, ImVec2(itemMax.x - style.FramePadding.x, itemMax.y), header);
    const std::string shown = displayText(header);
    // Comes after the tree node, so the last item and its rectangle are the header's.
    noteItem(shown);
    tooltipWhenCut(cut, shown);
    return open;
}

bool beginCombo(const char* id, std::string_view preview, float width) {
    // The draw list and rectangle are taken before BeginCombo, because once the combo is open the
    // current window is the popup, and the preview belongs on the parent window.
    ImDrawList& drawList = *ImGui::GetWindowDrawList();
    const ImVec2 min = ImGui::GetCursorScreenPos();
    const ImVec2 max(min.x + width, min.y + ImGui::GetFrameHeight());
    ImGui::SetNextItemWidth(width);
    keyboard::addTabStop(ImGui::GetID(id), min, max);
    // No preview from ImGui: it would hide everything after "##" in the text.
    const bool open = ImGui::BeginCombo(id, nullptr);
    const ImVec2 padding = ImGui::GetStyle().FramePadding;
    const float arrowWidth = ImGui::GetFrameHeight();
    // The text area ends before the arrow square (one frame height wide) and its padding.
    const bool cut = clippedText(drawList, ImVec2(min.x + padding.x, min.y + padding.y),
                                 ImVec2(max.x - arrowWidth - padding.x, max.y - padding.y), preview);
    const std::string shown = displayText(preview);
    noteItem(shown, min, max);
    // While open, the last item is the list's, not the selector's.
    if (!open) tooltipWhenCut(cut, shown);
    return open;
}

void endCombo() { ImGui::EndCombo(); }

bool selectable(const char* id, std::string_view text, bool selected) {
    const std::string shown = displayText(text);
    const ImVec2 textSize = ImGui::CalcTextSize(shown.data(), end(shown), false);
    const ImVec2 start = ImGui::GetCursorScreenPos();
    // Only the identity reaches Selectable; the width is the text's, and SpanAvailWidth widens the
    // item to the available width.
    const bool clicked = ImGui::Selectable(id, selected, ImGuiSelectableFlags_SpanAvailWidth, ImVec2(textSize.x, 0.0f));
    const ImVec2 itemMax = ImGui::GetItemRectMax();
    // Clipped at the item's right edge and one text line high, drawn over the selectable.
    clippedText(*ImGui::GetWindowDrawList(), start, ImVec2(itemMax.x, start.y + textSize.y), shown);
    noteItem(shown);
    return clicked;
}

void beginBottomPanel(const char* id) {
    const ImGuiViewport* viewport = ImGui::GetMainViewport();
    // A pivot of (0, 1) pins the window's bottom-left corner to the bottom-left of the work area.
    ImGui::SetNextWindowPos(ImVec2(viewport->WorkPos.x, viewport->WorkPos.y + viewport->WorkSize.y), ImGuiCond_Always,
                            ImVec2(0.0f, 1.0f));
    // Height 0: ImGui fits the height to the content (of the previous frame).
    ImGui::SetNextWindowSize(ImVec2(viewport->WorkSize.x, 0.0f), ImGuiCond_Always);
    // The return value is ignored; ImGui needs End after every Begin, and endBottomPanel always
    // calls it.
    ImGui::Begin(id, nullptr, kPanelFlags | ImGuiWindowFlags_NoScrollbar | ImGuiWindowFlags_NoScrollWithMouse);
    keyboard::setTabGroup(keyboard::TabGroup::Footer);
}

float endBottomPanel() {
    // Read before End, while the panel is still the current window.
    const float height = ImGui::GetWindowHeight();
    ImGui::End();
    return height;
}

void beginCentralPanel(const char* id, float bottomInset) {
    const ImGuiViewport* viewport = ImGui::GetMainViewport();
    // A size of 0 would ask ImGui to fit the window to its content instead.
    const float height = std::max(viewport->WorkSize.y - bottomInset, 1.0f);
    ImGui::SetNextWindowPos(viewport->WorkPos, ImGuiCond_Always);
    ImGui::SetNextWindowSize(ImVec2(viewport->WorkSize.x, height), ImGuiCond_Always);
    // Keyboard navigation starts here: while no window has the focus, keys have nowhere to go.
    if (GImGui->NavWindow == nullptr) ImGui::SetNextWindowFocus();
    ImGui::Begin(id, nullptr, kPanelFlags);
    keyboard::setTabGroup(keyboard::TabGroup::MainPanel);
}

void endCentralPanel() { ImGui::End(); }

void WrappingRow::place(float width, float spacing) {
    // The first item of a row is never moved. A later item joins the line only if it fits;
    // otherwise ImGui's default puts it on a new line. Example: last item ends at 300, spacing 8,
    // width 100, right edge 400 gives 408 > 400, so it goes on a new line.
    if (!first_) {
        const float right = ImGui::GetWindowPos().x + ImGui::GetWindowContentRegionMax().x;
        if (ImGui::GetItemRectMax().x + spacing + width <= right) ImGui::SameLine(0.0f, spacing);
    }
    // The state lives in each object, so a row needs a new WrappingRow.
    first_ = false;
}

void WrappingRow::text(std::string_view text) {
    const std::string shown = displayText(text);
    const float spaceWidth = ImGui::CalcTextSize(" ").x;
    ImVec2 min(FLT_MAX, FLT_MAX);
    ImVec2 max(-FLT_MAX, -FLT_MAX);
    std::size_t wordStart = 0;
    bool firstWord = true;
    // Splits at each single space and places each word as its own item. Two spaces in a row give
    // an empty, zero-width word, and `<=` handles the part after a final space.
    while (wordStart <= shown.size()) {
        std::size_t wordEnd = shown.find(' ', wordStart);
        if (wordEnd == std::string::npos) wordEnd = shown.size();
        const char* begin = shown.data() + wordStart;
        const char* finish = shown.data() + wordEnd;
        // Item spacing goes before the first word; one space width goes between words.
        place(ImGui::CalcTextSize(begin, finish).x, firstWord ? ImGui::GetStyle().ItemSpacing.x : spaceWidth);
        ImGui::TextUnformatted(begin, finish);
        // The FLT_MAX start values give way to the union of the words' rectangles, which is
        // reported as one item.
        min = ImMin(min, ImGui::GetItemRectMin());
        max = ImMax(max, ImGui::GetItemRectMax());
        firstWord = false;
        wordStart = wordEnd + 1;
    }
    noteItem(shown, min, max);
}

bool WrappingRow::smallButton(const char* label) {
    const ImGuiStyle& style = ImGui::GetStyle();
    // The width is worked out before drawing, so place can choose the line before ImGui lays the
    // button out.
    place(ImGui::CalcTextSize(label, nullptr, true).x + style.FramePadding.x * 2.0f, style.ItemSpacing.x);
    return widgets::smallButton(label);
}

bool hyperlink(std::string_view text, const std::string& address, const UiServices& services) {
    const std::string shown = displayText(text);
    const ImVec2 size = ImGui::CalcTextSize(shown.data(), end(shown), false);
    const ImVec2 min = ImGui::GetCursorScreenPos();
    // Keys the link by its address, so two links with the same text stay distinct.
    ImGui::PushID(address.data(), end(address));
    // An empty text would give zero width, which InvisibleButton does not accept.
    const bool clicked = ImGui::InvisibleButton("link", ImVec2(std::max(size.x, 1.0f), size.y));
    const ImGuiID id = ImGui::GetItemID();
    keyboard::addLastItemAsTabStop();
    ImGui::PopID();
    const ImVec2 max = ImGui::GetItemRectMax();
    const ImU32 color = ImGui::GetColorU32(ImGuiCol_ButtonHovered, 1.0f);
    ImDrawList& drawList = *ImGui::GetWindowDrawList();
    drawList.AddText(min, color, shown.data(), end(shown));
    if (ImGui::IsItemHovered()) {
        ImGui::SetMouseCursor(ImGuiMouseCursor_Hand);
        // The underline sits one pixel above the item's bottom edge, and only while the pointer is
        // over the link.
        drawList.AddLine(ImVec2(min.x, max.y - 1.0f), ImVec2(max.x, max.y - 1.0f), color);
    }
    ImGui::RenderNavHighlight(ImRect(min, max), id);
    noteItem(shown);
    // A click is still returned when no opener is set.
    if (clicked && services.openLink) services.openLink(address);
    return clicked;
}

void beginScrollArea(const char* id, float maxHeight) {
    const ImGuiID areaId = ImGui::GetID(id);
    // The content height is known from the previous frame; until then the area takes its maximum.
    const float contentHeight = ImGui::GetStateStorage()->GetFloat(areaId, -1.0f);
    const float minSize = theme::points(kMinScrolledSize);
    float height = std::max(maxHeight, minSize);
    if (contentHeight >= 0.0f) height = std::min(height, contentHeight);
    // A height of 0 would ask ImGui for all the space left.
    height = std::max(height, 1.0f);
    const float width = std::max(ImGui::GetContentRegionAvail().x, minSize);
    // Flattened for keyboard navigation: arrow keys move into and through the area's rows as if
    // they were part of the panel, with no Space to enter the area first.
    ImGui::BeginChild(id, ImVec2(width, height), false, ImGuiWindowFlags_NavFlattened);
}

void endScrollArea() {
    ImGuiWindow* area = ImGui::GetCurrentWindow();
    // When the child's items are skipped, the cursor extents do not reflect the content, so the
    // stored height is kept as it was.
    const bool measured = !area->SkipItems;
    // Rounded up, so that next frame's area is not a fraction of a pixel shorter than its content.
    const float contentHeight = std::ceil(area->DC.CursorMaxPos.y - area->DC.CursorStartPos.y);
    // Read before EndChild. Afterwards the parent is current again, and its storage is the one
    // beginScrollArea read under this same ID.
    const ImGuiID areaId = area->ChildId;
    ImGui::EndChild();
    if (measured) ImGui::GetStateStorage()->SetFloat(areaId, std::max(contentHeight, 0.0f));
}

// Replaces any earlier observer; passing an empty function stops observation.
void setItemObserver(ItemObserver itemObserver) { observer() = std::move(itemObserver); }

void noteItem(std::string_view label) {
    // Uses ImGui's last item, so it must be called right after the item it names.
    if (observer()) observer()(label, ImGui::GetItemRectMin(), ImGui::GetItemRectMax());
}

void noteItem(std::string_view label, ImVec2 min, ImVec2 max) {
    if (observer()) observer()(label, min, max);
}

}  // namespace lapsong::widgets
