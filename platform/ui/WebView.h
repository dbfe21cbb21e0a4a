#pragma once
// Web views: a view that loads a page (a URL request through platform/net with the shared
// cookie store, or HTML text with a base URL), has the installed page engine lay it out away
// from the main thread (WebPage.h) and draws the layout, scrolls it with a finger, follows
// links on a tap and submits simple forms, and asks its delegate before every navigation.
// The mouse wheel scrolls it too, and a line of the page that the view's bottom edge would
// cut is left out until it scrolls into sight whole.
//
// Gives: loadRequest (GET, or any method with the request's body and header fields: form
// and multipart posts), loadHTMLString and loadData with a base URL, stopLoading, reload;
// http and https through the network (redirects followed here, each one put to the
// delegate first, at most 5), file: URLs inside the application bundle only (for bundle
// pages and their pictures); pictures fetched through the network with the image size cap
// (at most 64 a page); text, password and hidden fields and submit buttons (typing goes
// into text fields laid over the page's fields, the keyboard's return key submits), GET
// and POST forms,
// url-encoded or multipart; the delegate's four messages with the platform's navigation
// types; the page's title. A page is loading until its first layout arrives (and its
// pictures with it): the run loop goes on meanwhile, and the page shown stays until then.
// A new width, scale or picture asks for a new layout, and the view shows the last one
// until it comes. Failures reach the delegate as errors of the URL-loading domain, and a
// redirect the delegate refuses as "WebKitErrorDomain" 102 (the load was interrupted);
// markup over 512 KiB fails as too long (-1103) and a page the engine refuses (nested too
// deeply, too costly, or one whose layout crashed or passed its bounds) as one that cannot
// be parsed (-1017), with the engine's reason; the page shown stays as it was.
// Leaves out: scripts (pages are shown without running them), history (back, forward),
// frames, zoom, selection, plug-ins, data detectors, other text encodings than UTF-8,
// pages of other types than HTML and plain text. Main thread only.
#include "platform/net/URLConnection.h"
#include "platform/net/URLRequest.h"
#include "platform/ui/OwnContent.h"
#include "platform/ui/TextField.h"
#include "platform/ui/View.h"
#include "platform/ui/WebPage.h"

#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace plat {

class WebView;

// The platform's values.
enum class WebViewNavigationType {
    LinkClicked = 0,
    FormSubmitted = 1,
    BackForward = 2,
    Reload = 3,
    FormResubmitted = 4,
    Other = 5,
};

inline constexpr const char* kWebKitErrorDomain = "WebKitErrorDomain";
inline constexpr int kWebKitErrorFrameLoadInterruptedByPolicyChange = 102;

// Informal delegate: every message defaults to the platform's behaviour without one.
class WebViewDelegate {
  public:
    virtual ~WebViewDelegate() = default;
    virtual bool shouldStartLoadWithRequest(WebView&, const URLRequest&, WebViewNavigationType) {
        return true;
    }
    virtual void webViewDidStartLoad(WebView&) {}
    virtual void webViewDidFinishLoad(WebView&) {}
    virtual void didFailLoadWithError(WebView&, const NetError&) {}
};

class WebView : public View, public OwnContent, private URLConnectionDelegate, private TextFieldDelegate {
  public:
    explicit WebView(const Rect& frame = Rect());
    ~WebView() override;

    WebViewDelegate* delegate() const { return delegate_; }
    void setDelegate(WebViewDelegate* delegate) { delegate_ = delegate; }

    void loadRequest(const URLRequest& request);
    void loadHTMLString(const std::string& html, const std::string& baseURL);
    // The bytes as a page of `mimeType` ("text/html" or "text/plain") in `encodingName`
    // (UTF-8 only) found at `baseURL`.
    void loadData(const std::string& data, const std::string& mimeType, const std::string& encodingName,
                  const std::string& baseURL);
    // Ends the running load (and its pictures) without a message.
    void stopLoading();
    void reload();

    bool isLoading() const { return loading_; }
    // The request of the page shown (or being loaded).
    const URLRequest& request() const { return request_; }
    // The page's <title>; "" without a page.
    std::string title() const;
    bool hasPage() const { return layout_ != nullptr; }

    // Scrolling: the page's point at the top of the view.
    double contentOffset() const { return scrollY_; }
    void setContentOffset(double y);
    Size contentSize() const;
    bool scrollContentBy(double dy) override;
    bool canScrollContent() const override;

    // The text fields laid over the page's text and password fields, in document order.
    const std::vector<std::shared_ptr<TextField>>& formTextFields() const { return fieldViews_; }

    // What a tap does, at a point in this view's coordinates (touches end here too).
    void tapAt(Point point);

    void layoutSubviews() override;
    void touchesBegan(const TouchSet& touches, const Event& event) override;
    void touchesMoved(const TouchSet& touches, const Event& event) override;
    void touchesEnded(const TouchSet& touches, const Event& event) override;
    void touchesCancelled(const TouchSet& touches, const Event& event) override;

    void drawOwnContent(Image& target, const PixelRect& box, double scale,
                        const std::optional<PixelRect>& clip, double opacity) const override;

  private:
    struct FieldKey {
        int form, field;
        auto operator<=>(const FieldKey&) const = default;
    };

    void navigate(const URLRequest& request, WebViewNavigationType type);
    void startLoad(const URLRequest& request);
    void loadFile(const std::string& url);
    void showDocument(const std::string& body, const std::string& mimeType, const std::string& url);
    void fail(const NetError& error);
    void finishIfDone();
    void fetchImages();
    // Asks for a layout of the page shown at the view's width and the scale it is drawn at.
    // With a layout under way, one more follows it, unless it is a new page's (which is
    // laid out again when it lands if the view has changed since).
    void requestLayout();
    // Asks for one if the view's size or scale is not the one the page was laid out for.
    void relayoutIfStale();
    void layOutNewPage(std::string markup, std::string url);
    void startLayout(bool newPage);
    void layoutArrived(WebPageLayoutOutcome outcome);
    void showLayout(std::shared_ptr<const WebPageLayout> layout, bool newPage);
    void makeFieldViews();
    void matchPictures();
    void placeFields();
    int wholeLineBottom(const PixelRect& box, double scale) const;
    void submit(int form, int button);
    void cancelConnections();

    // URLConnectionDelegate: the page itself and its pictures.
    void connectionDidReceiveResponse(URLConnection& connection, const URLResponse& response) override;
    void connectionDidReceiveData(URLConnection& connection, std::string_view bytes) override;
    void connectionDidFinishLoading(URLConnection& connection) override;
    void connectionDidFail(URLConnection& connection, const NetError& error) override;
    // TextFieldDelegate: return submits the field's form.
    bool textFieldShouldReturn(TextField& field) override;

    WebViewDelegate* delegate_ = nullptr;
    URLRequest request_;
    bool loading_ = false;
    double scrollY_ = 0.0;

    // The page shown: its markup and address (laid out again at a new width, scale or
    // picture), its layout, and the pictures of the layout that have come.
    std::string pageMarkup_, pageURL_;
    std::shared_ptr<const WebPageLayout> layout_;
    std::vector<ImageRef> shownPictures_;
    mutable std::unique_ptr<WebPagePainter> painter_; // made at the first drawing

    // The layout under way: of a new page (its markup and address) or of the one shown,
    // and whether the page shown wants another when it lands.
    std::unique_ptr<WebPageLayoutJob> layoutJob_;
    bool layoutIsNewPage_ = false;
    std::string newMarkup_, newURL_;
    bool layoutWanted_ = false;
    // What the last layout asked for was laid out at; the scale the page is drawn at.
    double laidOutWidth_ = -1.0, laidOutHeight_ = -1.0, laidOutScale_ = -1.0;
    mutable double drawnScale_;

    // The page's exchange and the answer it is reading.
    std::shared_ptr<URLConnection> connection_;
    URLResponse response_;
    std::string body_;
    int redirects_ = 0;

    // Picture exchanges, and the pictures that came (kept for later pages).
    struct ImageLoad {
        std::string url;
        std::shared_ptr<URLConnection> connection;
        std::string body;
        bool ok = true;
    };
    std::map<const URLConnection*, ImageLoad> imageLoads_;
    std::map<std::string, ImageRef> images_;
    uint64_t generation_ = 0; // pages loaded; late file reads of an older page are dropped

    // Text fields over the page's fields, and what they hold across layouts.
    std::vector<std::shared_ptr<TextField>> fieldViews_;
    std::vector<FieldKey> fieldKeys_;

    // A finger on the page: where it came down and whether it scrolled.
    std::optional<Point> touchStart_;
    double touchStartScroll_ = 0.0;
    bool touchScrolled_ = false;
};

} // namespace plat
