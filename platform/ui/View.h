#pragma once
// The view tree: rectangles in their superview's coordinates, drawn back to front, that
// receive the touches that begin on them.
//
// Gives: frame, bounds (always at the origin), centre, hidden, alpha, tag, background
// colour, opaque flag, clipping to bounds, content mode, user interaction and multiple
// touch; subviews kept back to front with add, insert, remove, bring to front and send to
// back; the superview, the window and the view controller a view belongs to; point and
// rectangle conversion between views; hit testing (hidden, transparent and
// non-interactive views and points outside a view's bounds are skipped, the front-most
// subview wins); layout hooks; the scrolling hooks of views with more content than room;
// a program-wide model revision counter that every change to any view's appearance or to
// the tree increases, so a renderer can skip unchanged frames. Views live in
// std::shared_ptr: a superview owns its subviews.
// Leaves out: transforms, layers, bounds with an origin other than (0, 0), autoresizing,
// constraints, gesture recognisers, drawRect (renderers draw the model directly).
// Main thread only.
#include "platform/foundation/Geometry.h"
#include "platform/ui/Responder.h"
#include "platform/ui/ViewTypes.h"

#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

namespace plat {

class ViewController;
class Window;

enum class AnimationCurve { EaseInOut, EaseIn, EaseOut, Linear };
enum class ViewTransition { None, FlipFromLeft, FlipFromRight, CurlUp, CurlDown, CrossDissolve };

// What a view animation block changed on a view: the model holds the end state at once;
// a renderer that wants the movement interpolates from these values.
struct ViewAnimationRecord {
    Rect fromFrame;
    double fromAlpha = 1.0;
    double start = 0.0; // plat::now() time at which the movement starts (delay included)
    double duration = 0.0;
    AnimationCurve curve = AnimationCurve::EaseInOut;
    double repeatCount = 1.0;
    bool autoreverses = false;
    ViewTransition transition = ViewTransition::None;
};

class View : public Responder, public std::enable_shared_from_this<View> {
  public:
    explicit View(const Rect& frame = Rect());
    ~View() override;

    // Geometry, in the superview's coordinates.
    const Rect& frame() const { return frame_; }
    void setFrame(const Rect& frame);
    Rect bounds() const { return Rect(Point{}, frame_.size); }
    Point center() const { return Point{frame_.midX(), frame_.midY()}; }
    void setCenter(Point center);

    // Appearance.
    bool isHidden() const { return hidden_; }
    void setHidden(bool hidden);
    double alpha() const { return alpha_; }
    void setAlpha(double alpha); // clamped to 0...1
    int tag() const { return tag_; }
    void setTag(int tag) { tag_ = tag; }
    const Color& backgroundColor() const { return backgroundColor_; }
    void setBackgroundColor(const Color& color);
    bool isOpaque() const { return opaque_; }
    void setOpaque(bool opaque);
    bool clipsToBounds() const { return clipsToBounds_; }
    void setClipsToBounds(bool clips);
    ContentMode contentMode() const { return contentMode_; }
    void setContentMode(ContentMode mode);

    // Touch handling.
    bool isUserInteractionEnabled() const { return userInteractionEnabled_; }
    void setUserInteractionEnabled(bool enabled) { userInteractionEnabled_ = enabled; }
    bool isMultipleTouchEnabled() const { return multipleTouchEnabled_; }
    void setMultipleTouchEnabled(bool enabled) { multipleTouchEnabled_ = enabled; }

    // The tree; subviews are in drawing order, back to front.
    View* superview() const { return superview_; }
    const std::vector<std::shared_ptr<View>>& subviews() const { return subviews_; }
    void addSubview(std::shared_ptr<View> view);
    void insertSubview(std::shared_ptr<View> view, size_t index);
    void insertSubviewBelow(std::shared_ptr<View> view, const View* sibling);
    void insertSubviewAbove(std::shared_ptr<View> view, const View* sibling);
    void removeFromSuperview();
    void bringSubviewToFront(const View* view);
    void sendSubviewToBack(const View* view);
    bool isDescendantOf(const View* view) const;
    // This view or the first descendant (depth first) with `tag`.
    View* viewWithTag(int tag);
    // The window at the root of this view's tree, or nullptr.
    Window* window() const;
    // The controller whose root view this is, or nullptr.
    ViewController* viewController() const { return viewController_; }

    // Coordinates; nullptr stands for the window (or the root of a tree without one).
    Point convertPointTo(Point point, const View* view) const;
    Point convertPointFrom(Point point, const View* view) const;
    Rect convertRectTo(const Rect& rect, const View* view) const;
    Rect convertRectFrom(const Rect& rect, const View* view) const;

    // Scrolling views (tables, web pages, text views) move their content by `dy` points
    // (positive: towards its end), clamped to the content, and say whether it moved. The
    // mouse wheel scrolls the view under the pointer this way, and a finger that came down
    // on one of their subviews and then moves on is taken from that subview to do the same
    // (Application). Other views have nothing to scroll.
    virtual bool scrollContentBy(double /*dy*/) { return false; }
    // Whether the content is taller than the view, so that dragging or the wheel moves it.
    virtual bool canScrollContent() const { return false; }

    // `point` is in this view's coordinates.
    virtual View* hitTest(Point point);
    virtual bool pointInside(Point point) const { return bounds().contains(point); }

    Responder* nextResponder() const override;

    // Layout: layoutSubviews runs from layoutIfNeeded after setNeedsLayout or a size change.
    void setNeedsLayout() { needsLayout_ = true; }
    void layoutIfNeeded();
    virtual void layoutSubviews() {}

    // Marks the view's look as changed (for content the renderer cannot see change).
    void setNeedsDisplay() { changed(); }
    // Increases on every change of any view's appearance or of any tree.
    static uint64_t modelRevision();

    // The movement of the last view animation block that changed this view.
    const std::optional<ViewAnimationRecord>& animation() const { return animation_; }
    // Where a renderer that follows animations shows the view at time `now`.
    Rect presentationFrame(double now) const;
    double presentationAlpha(double now) const;

  protected:
    // Subclasses call this whenever something they draw changes.
    void changed();
    virtual void didMoveToSuperview() {}
    virtual void didMoveToWindow() {}

  private:
    friend class ViewController;
    friend class ViewAnimation;
    void adopt(std::shared_ptr<View> view, size_t index);
    size_t indexOf(const View* view) const;
    void notifyWindowChange();
    Point offsetInRoot() const;
    void recordAnimation(const Rect& oldFrame, double oldAlpha);
    void recordTransition(ViewTransition transition, const ViewAnimationRecord& block, uint64_t serial);
    double animationProgress(double now) const;

    Rect frame_;
    bool hidden_ = false;
    double alpha_ = 1.0;
    int tag_ = 0;
    Color backgroundColor_ = Color::clear();
    bool opaque_ = true;
    bool clipsToBounds_ = false;
    ContentMode contentMode_ = ContentMode::ScaleToFill;
    bool userInteractionEnabled_ = true;
    bool multipleTouchEnabled_ = false;
    bool needsLayout_ = true;

    View* superview_ = nullptr;
    std::vector<std::shared_ptr<View>> subviews_;
    ViewController* viewController_ = nullptr;
    std::optional<ViewAnimationRecord> animation_;
    uint64_t animationSerial_ = 0; // the block that made animation_
};

} // namespace plat
