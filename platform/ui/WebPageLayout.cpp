/*
 * Works out what a tap at a point of the page reaches, using the layout's regions, and gives each
 * refusal reason its sentence for the user.
 */
#include "platform/ui/WebPageLayout.h"

namespace plat {

// Looks at every region whose box holds the point; each box is half-open, so its right and bottom
// edges are left out. Because the test is >=, a region of equal depth replaces the one found
// before it, so the deeper element wins and then the later one. A region without a link is taken
// as a form control, so its form and field must index forms; readLayout demands exactly that.
WebHit WebPageLayout::hitTest(Point point) const {
    const PageRegion* best = nullptr;
    for (const PageRegion& region : regions) {
        const PageBox& b = region.box;
        const bool inside = point.x >= b.x && point.x < double(b.x) + b.width && point.y >= b.y &&
                            point.y < double(b.y) + b.height;
        if (inside && (!best || region.depth >= best->depth)) best = &region;
    }
    WebHit hit;
    if (!best) return hit;
    if (best->link >= 0) {
        hit.kind = WebHit::Kind::Link;
        hit.url = links[size_t(best->link)];
        return hit;
    }
    const std::string& type = forms[size_t(best->form)].fields[size_t(best->field)].type;
    // These controls take no tap, so the hit stays None.
    if (type == "hidden" || type == "button" || type == "reset") return hit;
    hit.kind = type == "submit" ? WebHit::Kind::Submit : WebHit::Kind::Field;
    hit.form = best->form;
    hit.field = best->field;
    return hit;
}

// NotLaidOut, and any value outside the enum, falls out of the switch to the general sentence.
const char* refusalText(WebPageRefusal refusal) {
    switch (refusal) {
    case WebPageRefusal::TooDeep:
        return "The page is nested too deeply to be shown.";
    case WebPageRefusal::TooManyTables:
        return "The page has too many tables inside one another to be shown.";
    case WebPageRefusal::TooManyElements:
        return "The page has too many elements to be shown.";
    case WebPageRefusal::TooManyCells:
        return "The page's tables have too many cells to be shown.";
    case WebPageRefusal::TooManyAttributes:
        return "The page has too many attributes to be shown.";
    case WebPageRefusal::TooManyElementAttributes:
        return "An element of the page has too many attributes to be shown.";
    case WebPageRefusal::TooCostlyStyles:
        return "The page's style sheets take too much work to match to be shown.";
    case WebPageRefusal::TooLong:
        return "The page took too long to lay out.";
    case WebPageRefusal::TooMuchMemory:
        return "The page needs too much memory to be shown.";
    case WebPageRefusal::NotLaidOut:
        break;
    }
    return "The page could not be laid out.";
}

} // namespace plat
