#include "platform/ui/WebView.h"

#include "platform/foundation/FileContents.h"
#include "platform/foundation/MarkupText.h"
#include "platform/foundation/Paths.h"
#include "platform/foundation/PercentEncoding.h"
#include "platform/foundation/Random.h"
#include "platform/foundation/RunLoop.h"
#include "platform/graphics/ImageCodec.h"
#include "platform/ui/Touch.h"

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <system_error>
#include <variant>

namespace plat {

namespace {

WebPageEngine* gEngine = nullptr;
// The scale web views were last drawn at: a new view's first layout measures its words for
// it, so that the window does not lay each page out twice.
double gLastDrawnScale = 1.0;

constexpr int kMaximumRedirects = 5;
// How far up from the view's bottom edge the gap above a cut line is looked for: more than
// a line of the page's text.
constexpr double kWholeLineSearch = 48.0;
// Rows without ink that make a gap between lines.
constexpr double kLineGap = 2.0;
// A finger that moves further than this scrolls instead of tapping.
constexpr double kTapSlop = 6.0;
// Pictures fetched for one page, and pictures kept for later pages, at most.
constexpr size_t kMostPictures = 64;
// Bundle files larger than this are not read.
constexpr std::uintmax_t kFileLimit = kImageBodyLimit;
// Markup longer than this is not shown, wherever it came from (a text answer as the <pre>
// it is shown in).
constexpr size_t kMarkupLimit = size_t(512) << 10;

// The platform's codes for files.
constexpr int kURLErrorFileDoesNotExist = -1100;
constexpr int kURLErrorNoPermissionsToReadFile = -1102;

std::string lowerScheme(const std::string& url) {
    const size_t colon = url.find(':');
    if (colon == std::string::npos) return {};
    std::string scheme = url.substr(0, colon);
    std::transform(scheme.begin(), scheme.end(), scheme.begin(),
                   [](unsigned char c) { return char(std::tolower(c)); });
    return scheme;
}

bool isRedirect(int status) {
    return status == 301 || status == 302 || status == 303 || status == 307 || status == 308;
}

bool isTextEntry(const std::string& type) {
    return type == "text" || type == "password" || type == "email" || type == "search" || type == "url" ||
           type == "tel" || type == "number";
}

// A form field's name or value as browsers send it in a query or a urlencoded body.
std::string formField(const std::string& text) {
    return percentEncoded(text, kFormMarks, SpaceAs::Plus);
}

// A multipart field name as browsers write it: quotes and line breaks escaped, so a
// page cannot add header lines of its own.
std::string multipartName(const std::string& name) {
    std::string out;
    for (char c : name) {
        if (c == '"')
            out += "%22";
        else if (c == '\r')
            out += "%0D";
        else if (c == '\n')
            out += "%0A";
        else
            out += c;
    }
    return out;
}

NetError fileError(int code, const std::string& description) {
    return NetError{kURLErrorDomain, code, description};
}

// The bundle file a file: URL names, or why it may not be read.
std::variant<std::string, NetError> bundleFileFor(const std::string& url) {
    std::string rest = url.substr(url.find(':') + 1);
    rest = rest.substr(0, rest.find_first_of("?#"));
    if (rest.rfind("//", 0) == 0) {
        const size_t slash = rest.find('/', 2);
        const std::string host = rest.substr(2, slash == std::string::npos ? std::string::npos : slash - 2);
        if (!host.empty() && host != "localhost")
            return fileError(kURLErrorNoPermissionsToReadFile, "Only files of this computer can be shown.");
        rest = slash == std::string::npos ? "/" : rest.substr(slash);
    }
    const std::string path = percentDecoded(rest);
    if (path.empty() || path.front() != '/' || path.find('\0') != std::string::npos)
        return fileError(kURLErrorFileDoesNotExist, "The file does not exist.");
    std::error_code error;
    const auto bundle = std::filesystem::weakly_canonical(Paths::bundleDirectory(), error);
    const auto file = std::filesystem::weakly_canonical(path, error);
    if (error) return fileError(kURLErrorFileDoesNotExist, "The file does not exist.");
    const auto [bundleEnd, fileAt] = std::mismatch(bundle.begin(), bundle.end(), file.begin(), file.end());
    if (bundleEnd != bundle.end() || fileAt == file.end())
        return fileError(kURLErrorNoPermissionsToReadFile, "Only the application's own pages can be shown.");
    return file.string();
}

std::variant<std::string, NetError> readBundleFile(const std::string& url) {
    auto where = bundleFileFor(url);
    if (auto* error = std::get_if<NetError>(&where)) return *error;
    const std::string& path = std::get<std::string>(where);
    int error = 0;
    std::optional<std::string> bytes = readRegularFile(path, kFileLimit, &error, Links::Followed);
    if (bytes) return std::move(*bytes);
    switch (error) {
    case EFBIG:
        return urlError(kURLErrorDataLengthExceedsMaximum);
    case ENOENT:
    case ENOTDIR:
    case ELOOP:
    case EISDIR:
    case ENODEV:
        return fileError(kURLErrorFileDoesNotExist, "The file does not exist.");
    default:
        return fileError(kURLErrorNoPermissionsToReadFile, "The file cannot be read.");
    }
}

ImageRef decodeOrNothing(const std::string& bytes, const std::string& url) {
    try {
        return decodeImageData(bytes.data(), bytes.size(), url);
    } catch (const std::exception&) {
        return nullptr;
    }
}

} // namespace

WebPageEngine* installedWebPageEngine() {
    return gEngine;
}

void installWebPageEngine(WebPageEngine* engine) {
    gEngine = engine;
}

WebView::WebView(const Rect& frame) : View(frame), drawnScale_(gLastDrawnScale) {
    setClipsToBounds(true);
    setBackgroundColor(Color::white());
}

WebView::~WebView() {
    cancelConnections();
}

// ---- Loading ----

void WebView::loadRequest(const URLRequest& request) {
    navigate(request, WebViewNavigationType::Other);
}

void WebView::loadHTMLString(const std::string& html, const std::string& baseURL) {
    loadData(html, "text/html", "utf-8", baseURL);
}

void WebView::loadData(const std::string& data, const std::string& mimeType,
                       const std::string& /*encodingName*/, const std::string& baseURL) {
    URLRequest request(baseURL.empty() ? "about:blank" : baseURL);
    if (delegate_ && !delegate_->shouldStartLoadWithRequest(*this, request, WebViewNavigationType::Other))
        return;
    cancelConnections();
    ++generation_;
    request_ = request;
    loading_ = true;
    if (delegate_) delegate_->webViewDidStartLoad(*this);
    // The page appears on the next turn of the run loop, as a loaded one would.
    auto weak = weak_from_this();
    const uint64_t generation = generation_;
    RunLoop::main().post([weak, generation, data, mimeType, url = request.url] {
        auto self = std::static_pointer_cast<WebView>(weak.lock());
        if (!self || self->generation_ != generation) return;
        self->showDocument(data, mimeType, url);
    });
}

void WebView::stopLoading() {
    cancelConnections();
    if (layoutIsNewPage_) layoutJob_.reset();
    ++generation_;
    loading_ = false;
}

void WebView::reload() {
    if (!request_.url.empty()) navigate(request_, WebViewNavigationType::Reload);
}

void WebView::navigate(const URLRequest& request, WebViewNavigationType type) {
    if (delegate_ && !delegate_->shouldStartLoadWithRequest(*this, request, type)) return;
    cancelConnections();
    ++generation_;
    request_ = request;
    redirects_ = 0;
    loading_ = true;
    if (delegate_) delegate_->webViewDidStartLoad(*this);
    startLoad(request);
}

void WebView::startLoad(const URLRequest& request) {
    const std::string scheme = lowerScheme(request.url);
    auto weak = weak_from_this();
    const uint64_t generation = generation_;
    auto later = [weak, generation](std::function<void(WebView&)> call) {
        RunLoop::main().post([weak, generation, call] {
            auto self = std::static_pointer_cast<WebView>(weak.lock());
            if (self && self->generation_ == generation) call(*self);
        });
    };
    if (scheme == "http" || scheme == "https") {
        URLRequest own = request;
        own.followRedirects = false;
        response_ = URLResponse{};
        body_.clear();
        connection_ = URLConnection::start(own, this);
        if (!connection_) later([](WebView& view) { view.fail(urlError(kURLErrorBadURL)); });
    } else if (scheme == "file") {
        later([url = request.url](WebView& view) { view.loadFile(url); });
    } else if (request.url == "about:blank") {
        later([](WebView& view) { view.showDocument("", "text/html", "about:blank"); });
    } else {
        later([](WebView& view) { view.fail(urlError(kURLErrorUnsupportedURL)); });
    }
}

void WebView::loadFile(const std::string& url) {
    auto bytes = readBundleFile(url);
    if (auto* error = std::get_if<NetError>(&bytes)) return fail(*error);
    const bool plain = url.size() >= 4 && url.substr(url.size() - 4) == ".txt";
    showDocument(std::get<std::string>(bytes), plain ? "text/plain" : "text/html", url);
}

void WebView::fail(const NetError& error) {
    cancelConnections();
    loading_ = false;
    if (delegate_) delegate_->didFailLoadWithError(*this, error);
}

void WebView::showDocument(const std::string& body, const std::string& mimeType, const std::string& url) {
    // The limit holds for the markup the engine is given, so a text answer, whose escaping
    // only makes it longer, costs no more than an HTML one.
    if (body.size() > kMarkupLimit) return fail(urlError(kURLErrorDataLengthExceedsMaximum));
    const bool text = mimeType == "text/plain" || mimeType == "application/json";
    std::string html = text ? "<pre>" + plat::escapeMarkup(body) + "</pre>" : body;
    if (html.size() > kMarkupLimit) return fail(urlError(kURLErrorDataLengthExceedsMaximum));
    layOutNewPage(std::move(html), url);
}

// The page shown stays until the new one's layout arrives: a page the engine refuses leaves
// it as it was.
void WebView::layOutNewPage(std::string markup, std::string url) {
    if (!installedWebPageEngine()) {
        // Without an engine there is nothing to show, and nothing more to wait for.
        layoutJob_.reset();
        pageMarkup_ = std::move(markup);
        pageURL_ = std::move(url);
        showLayout(nullptr, true);
        finishIfDone();
        return;
    }
    newMarkup_ = std::move(markup);
    newURL_ = std::move(url);
    startLayout(true);
}

void WebView::requestLayout() {
    if (pageMarkup_.empty() && !layout_) return;
    if (layoutJob_) {
        // A layout of the page shown is under way: one more follows it; a new page's layout
        // asks for the view as it will be then.
        if (!layoutIsNewPage_) layoutWanted_ = true;
        return;
    }
    startLayout(false);
}

void WebView::startLayout(bool newPage) {
    WebPageEngine* engine = installedWebPageEngine();
    if (!engine) return;
    WebPageRequest request;
    request.markup = newPage ? newMarkup_ : pageMarkup_;
    request.url = newPage ? newURL_ : pageURL_;
    laidOutWidth_ = bounds().width();
    laidOutHeight_ = bounds().height();
    laidOutScale_ = drawnScale_;
    request.width = std::max(1, int(laidOutWidth_));
    request.viewportHeight = std::max(1, int(laidOutHeight_));
    request.scale = laidOutScale_;
    // Every picture that has come: the engine sizes those the page names.
    for (const auto& [pictureURL, image] : images_)
        if (image) request.pictures.push_back({pictureURL, image->width(), image->height()});
    layoutIsNewPage_ = newPage;
    layoutWanted_ = false;
    auto weak = weak_from_this();
    // Only the job under way can answer: a dropped job's answer never comes.
    layoutJob_ = engine->layOut(std::move(request), [weak](WebPageLayoutOutcome outcome) {
        if (auto self = std::static_pointer_cast<WebView>(weak.lock()))
            self->layoutArrived(std::move(outcome));
    });
}

void WebView::layoutArrived(WebPageLayoutOutcome outcome) {
    const bool newPage = layoutIsNewPage_;
    layoutJob_.reset();
    if (auto* refusal = std::get_if<WebPageRefusal>(&outcome)) {
        if (newPage) {
            newMarkup_.clear();
            return fail(NetError{kURLErrorDomain, kURLErrorCannotParseResponse, refusalText(*refusal)});
        }
        // A page shown that cannot be laid out again keeps its last layout.
        layoutWanted_ = false;
        finishIfDone();
        return;
    }
    if (newPage) {
        pageMarkup_ = std::move(newMarkup_);
        pageURL_ = std::move(newURL_);
        newMarkup_.clear();
    }
    showLayout(std::get<std::shared_ptr<const WebPageLayout>>(std::move(outcome)), newPage);
    if (newPage) fetchImages();
    if (layoutWanted_)
        requestLayout();
    else
        relayoutIfStale();
    finishIfDone();
}

void WebView::showLayout(std::shared_ptr<const WebPageLayout> layout, bool newPage) {
    layout_ = std::move(layout);
    if (newPage) {
        scrollY_ = 0.0;
        makeFieldViews();
    }
    matchPictures();
    const double most = std::max(0.0, contentSize().height - bounds().height());
    scrollY_ = std::clamp(scrollY_, 0.0, most);
    placeFields();
    changed();
}

// Text fields laid over the page's text entries, for a new page.
void WebView::makeFieldViews() {
    for (const auto& field : fieldViews_)
        field->removeFromSuperview();
    fieldViews_.clear();
    fieldKeys_.clear();
    if (!layout_) return;
    const auto& forms = layout_->forms;
    for (size_t f = 0; f < forms.size(); ++f) {
        for (size_t i = 0; i < forms[f].fields.size(); ++i) {
            const WebFormField& field = forms[f].fields[i];
            if (!isTextEntry(field.type)) continue;
            auto view = std::make_shared<TextField>();
            view->setText(field.value);
            view->setSecureTextEntry(field.type == "password");
            view->setDelegate(this);
            addSubview(view);
            fieldViews_.push_back(view);
            fieldKeys_.push_back({int(f), int(i)});
        }
    }
}

// The layout's pictures that have come, in its order, for the painter.
void WebView::matchPictures() {
    std::vector<ImageRef> pictures;
    if (layout_) {
        for (const std::string& url : layout_->pictures) {
            auto known = images_.find(url);
            pictures.push_back(known == images_.end() ? nullptr : known->second);
        }
    }
    // The painter keeps scaled copies by picture: a picture gone may leave its place to another.
    if (painter_ && pictures != shownPictures_) painter_->forgetPictures();
    shownPictures_ = std::move(pictures);
}

void WebView::fetchImages() {
    if (!layout_) return;
    bool arrived = false;
    if (images_.size() > kMostPictures) images_.clear();
    std::vector<std::string> urls = layout_->pictures;
    if (urls.size() > kMostPictures) urls.resize(kMostPictures);
    for (const std::string& url : urls) {
        if (images_.count(url)) continue; // sized in the layout already
        const std::string scheme = lowerScheme(url);
        if (scheme == "file") {
            auto bytes = readBundleFile(url);
            if (auto* data = std::get_if<std::string>(&bytes)) {
                if (ImageRef image = decodeOrNothing(*data, url)) {
                    images_[url] = image;
                    arrived = true;
                }
            }
        } else if (scheme == "http" || scheme == "https") {
            URLRequest request(url);
            request.maximumBodyBytes = kImageBodyLimit;
            if (auto connection = URLConnection::start(request, this))
                imageLoads_[connection.get()] = ImageLoad{url, connection, {}, true};
        }
    }
    if (arrived) {
        matchPictures();
        requestLayout();
    }
}

void WebView::finishIfDone() {
    if (!loading_ || connection_ || !imageLoads_.empty() || layoutJob_) return;
    loading_ = false;
    if (delegate_) delegate_->webViewDidFinishLoad(*this);
}

void WebView::cancelConnections() {
    if (connection_) connection_->cancel();
    connection_.reset();
    for (auto& [key, load] : imageLoads_)
        load.connection->cancel();
    imageLoads_.clear();
}

// ---- The network's messages ----

void WebView::connectionDidReceiveResponse(URLConnection& connection, const URLResponse& response) {
    if (auto image = imageLoads_.find(&connection); image != imageLoads_.end()) {
        image->second.body.clear();
        image->second.ok = response.statusCode / 100 == 2;
        return;
    }
    if (&connection != connection_.get()) return;
    const std::string* location = response.headers.find("Location");
    if (!isRedirect(response.statusCode) || !location) {
        response_ = response;
        body_.clear();
        return;
    }
    const std::string from = response.url.empty() ? request_.url : response.url;
    const std::optional<std::string> next = resolveURL(from, *location);
    connection_->cancel();
    connection_.reset();
    if (!next) return fail(urlError(kURLErrorBadServerResponse));
    if (++redirects_ > kMaximumRedirects) return fail(urlError(kURLErrorHTTPTooManyRedirects));
    URLRequest request = request_;
    request.url = *next;
    const bool keepsMethod = response.statusCode == 307 || response.statusCode == 308;
    if (!keepsMethod && request.method != "GET" && request.method != "HEAD") {
        request.method = "GET";
        request.body.clear();
        request.headers.remove("Content-Type");
    }
    // The net layer's rules for what goes on: never from https to http, and a form's body
    // (a password) or a credential header never to another server. Other schemes are the
    // delegate's to take.
    if (const std::string scheme = lowerScheme(*next); scheme == "http" || scheme == "https") {
        URLRequest carried;
        carried.method = request.method;
        carried.headers = request.headers;
        carried.carriesSecret = !request.body.empty();
        if (auto refusal = redirectRefusal(carried, from, *next)) return fail(*refusal);
    }
    if (delegate_ && !delegate_->shouldStartLoadWithRequest(*this, request, WebViewNavigationType::Other)) {
        return fail(NetError{kWebKitErrorDomain, kWebKitErrorFrameLoadInterruptedByPolicyChange,
                             "Frame load interrupted"});
    }
    request_ = request;
    startLoad(request);
}

void WebView::connectionDidReceiveData(URLConnection& connection, std::string_view bytes) {
    if (auto image = imageLoads_.find(&connection); image != imageLoads_.end()) {
        image->second.body.append(bytes);
    } else if (&connection == connection_.get()) {
        body_.append(bytes);
    }
}

void WebView::connectionDidFinishLoading(URLConnection& connection) {
    if (auto image = imageLoads_.find(&connection); image != imageLoads_.end()) {
        ImageLoad load = std::move(image->second);
        imageLoads_.erase(image);
        if (load.ok) {
            if (ImageRef decoded = decodeOrNothing(load.body, load.url)) {
                images_[load.url] = decoded;
                if (layout_) {
                    matchPictures();
                    requestLayout();
                }
            }
        }
        finishIfDone();
        return;
    }
    if (&connection != connection_.get()) return;
    connection_.reset();
    const std::string url = response_.url.empty() ? request_.url : response_.url;
    showDocument(body_, response_.mimeType(), url);
}

void WebView::connectionDidFail(URLConnection& connection, const NetError& error) {
    if (auto image = imageLoads_.find(&connection); image != imageLoads_.end()) {
        imageLoads_.erase(image); // the picture stays empty
        finishIfDone();
        return;
    }
    if (&connection != connection_.get()) return;
    connection_.reset();
    fail(error);
}

// ---- Layout, scrolling and drawing ----

std::string WebView::title() const {
    return layout_ ? layout_->title : std::string();
}

Size WebView::contentSize() const {
    return layout_ ? layout_->contentSize() : Size{};
}

void WebView::setContentOffset(double y) {
    const double most = std::max(0.0, contentSize().height - bounds().height());
    const double clamped = std::clamp(y, 0.0, most);
    if (clamped == scrollY_) return;
    scrollY_ = clamped;
    placeFields();
    changed();
}

bool WebView::scrollContentBy(double dy) {
    const double before = scrollY_;
    setContentOffset(scrollY_ + dy);
    return scrollY_ != before;
}

bool WebView::canScrollContent() const {
    return contentSize().height > bounds().height();
}

void WebView::layoutSubviews() {
    relayoutIfStale();
    placeFields();
}

void WebView::relayoutIfStale() {
    if (bounds().width() != laidOutWidth_ || bounds().height() != laidOutHeight_ ||
        drawnScale_ != laidOutScale_)
        requestLayout();
}

void WebView::placeFields() {
    if (!layout_) return;
    const auto& forms = layout_->forms;
    for (size_t k = 0; k < fieldViews_.size(); ++k) {
        const auto [f, i] = fieldKeys_[k];
        if (size_t(f) >= forms.size() || size_t(i) >= forms[f].fields.size()) continue;
        const Rect frame = forms[f].fields[i].frame;
        TextField& view = *fieldViews_[k];
        view.setFrame(frame.offsetBy(0.0, -scrollY_));
        view.setFont(Font::systemFont(std::clamp(frame.height() * 0.7, 8.0, 17.0)));
        view.setHidden(frame.isEmpty());
    }
}

// Where the page is to end at the view's bottom edge, in rows of `box`: above a line of
// text that the edge would cut, so that the view shows whole lines. The page's bottom
// rows are drawn apart and searched upwards for a few rows of one colour each (the gap
// between two lines; a single one may be the gap between an i and its dot); without one
// (a picture crossing the edge, a line taller than the search) the page goes on to the edge.
int WebView::wholeLineBottom(const PixelRect& box, double scale) const {
    const int reach = std::min(box.height, int(std::lround(kWholeLineSearch * scale)));
    if (reach <= 0) return box.height;
    Image strip(box.width, reach);
    painter_->draw(*layout_, shownPictures_, strip, 0, reach - box.height, scale, scrollY_,
                   PixelRect{0, 0, box.width, reach}, 1.0);
    const auto blank = [&](int row) {
        const uint32_t* pixels = strip.pixels() + size_t(row) * size_t(box.width);
        return std::all_of(pixels, pixels + box.width, [&](uint32_t p) { return p == pixels[0]; });
    };
    if (blank(reach - 1)) return box.height; // the edge falls between lines
    const int gap = std::max(2, int(std::lround(kLineGap * scale)));
    int run = 0;
    for (int row = reach - 2; row >= 0; --row) {
        run = blank(row) ? run + 1 : 0;
        if (run == gap) return box.height - reach + row + gap;
    }
    return box.height;
}

void WebView::drawOwnContent(Image& target, const PixelRect& box, double scale,
                             const std::optional<PixelRect>& clip, double opacity) const {
    if (scale != drawnScale_) {
        // Drawing is where the scale is learnt: the words are measured for it in a layout
        // asked for once this frame is drawn (glyph widths round to whole pixels at each
        // size, so words measured at one scale would run together or drift apart at
        // another). Views are shared and never const: only drawing sees them so.
        drawnScale_ = scale;
        gLastDrawnScale = scale;
        RunLoop::main().post([weak = weak_from_this()] {
            if (auto self =
                    std::const_pointer_cast<WebView>(std::static_pointer_cast<const WebView>(weak.lock())))
                self->relayoutIfStale();
        });
    }
    if (!layout_ || box.isEmpty()) return;
    if (!painter_) {
        WebPageEngine* engine = installedWebPageEngine();
        if (!engine) return;
        painter_ = engine->makePainter();
    }
    const PixelRect shown{box.x, box.y, box.width, wholeLineBottom(box, scale)};
    const PixelRect area = clip ? clip->intersection(shown) : shown;
    if (area.isEmpty()) return;
    painter_->draw(*layout_, shownPictures_, target, box.x, box.y, scale, scrollY_, area, opacity);
}

// ---- Touches, links and forms ----

void WebView::touchesBegan(const TouchSet& touches, const Event&) {
    if (touches.empty()) return;
    touchStart_ = touches.front()->locationInView(this);
    touchStartScroll_ = scrollY_;
    touchScrolled_ = false;
}

void WebView::touchesMoved(const TouchSet& touches, const Event&) {
    if (touches.empty() || !touchStart_) return;
    const Point at = touches.front()->locationInView(this);
    const double dy = touchStart_->y - at.y;
    if (!touchScrolled_ && std::hypot(at.x - touchStart_->x, dy) <= kTapSlop) return;
    touchScrolled_ = true;
    setContentOffset(touchStartScroll_ + dy);
}

void WebView::touchesEnded(const TouchSet& touches, const Event&) {
    if (touches.empty() || !touchStart_) return;
    const Point at = touches.front()->locationInView(this);
    const bool tap = !touchScrolled_;
    touchStart_.reset();
    if (tap) tapAt(at);
}

void WebView::touchesCancelled(const TouchSet&, const Event&) {
    touchStart_.reset();
}

void WebView::tapAt(Point point) {
    if (Responder* editing = Responder::current()) {
        for (const auto& field : fieldViews_)
            if (field.get() == editing) field->resignFirstResponder();
    }
    if (!layout_) return;
    const WebHit hit = layout_->hitTest(Point{point.x, point.y + scrollY_});
    switch (hit.kind) {
    case WebHit::Kind::Link:
        if (lowerScheme(hit.url) == "javascript") return; // no scripts
        navigate(URLRequest(hit.url), WebViewNavigationType::LinkClicked);
        break;
    case WebHit::Kind::Submit:
        submit(hit.form, hit.field);
        break;
    case WebHit::Kind::Field:
        for (size_t k = 0; k < fieldKeys_.size(); ++k)
            if (fieldKeys_[k].form == hit.form && fieldKeys_[k].field == hit.field)
                fieldViews_[k]->becomeFirstResponder();
        break;
    case WebHit::Kind::None:
        break;
    }
}

bool WebView::textFieldShouldReturn(TextField& field) {
    for (size_t k = 0; k < fieldViews_.size(); ++k) {
        if (fieldViews_[k].get() != &field) continue;
        field.resignFirstResponder();
        submit(fieldKeys_[k].form, -1);
        return true;
    }
    return true;
}

void WebView::submit(int formIndex, int button) {
    if (!layout_ || formIndex < 0 || size_t(formIndex) >= layout_->forms.size()) return;
    const WebForm form = layout_->forms[size_t(formIndex)];
    std::vector<std::pair<std::string, std::string>> pairs;
    for (size_t i = 0; i < form.fields.size(); ++i) {
        const WebFormField& field = form.fields[i];
        if (field.name.empty()) continue;
        if (isTextEntry(field.type)) {
            std::string value = field.value;
            for (size_t k = 0; k < fieldKeys_.size(); ++k)
                if (fieldKeys_[k].form == formIndex && fieldKeys_[k].field == int(i))
                    value = fieldViews_[k]->text();
            pairs.emplace_back(field.name, value);
        } else if (field.type == "hidden") {
            pairs.emplace_back(field.name, field.value);
        } else if (field.type == "submit" && int(i) == button) {
            pairs.emplace_back(field.name, field.value);
        }
    }

    URLRequest request(form.action);
    if (form.method == "POST") {
        request.method = "POST";
        if (form.enctype == "multipart/form-data") {
            char boundary[64];
            const uint32_t high = random32();
            const uint32_t low = random32();
            std::snprintf(boundary, sizeof boundary, "----JibberlooFormBoundary%08x%08x", high, low);
            for (const auto& [name, value] : pairs) {
                request.body += std::string("--") + boundary + "\r\n";
                request.body +=
                    "Content-Disposition: form-data; name=\"" + multipartName(name) + "\"\r\n\r\n";
                request.body += value + "\r\n";
            }
            request.body += std::string("--") + boundary + "--\r\n";
            request.setValue(std::string("multipart/form-data; boundary=") + boundary, "Content-Type");
        } else {
            for (const auto& [name, value] : pairs)
                request.body += (request.body.empty() ? "" : "&") + formField(name) + "=" + formField(value);
            request.setValue("application/x-www-form-urlencoded", "Content-Type");
        }
    } else {
        std::string query;
        for (const auto& [name, value] : pairs)
            query += (query.empty() ? "" : "&") + formField(name) + "=" + formField(value);
        request.url = form.action.substr(0, form.action.find_first_of("?#")) + "?" + query;
    }
    navigate(request, WebViewNavigationType::FormSubmitted);
}

} // namespace plat
