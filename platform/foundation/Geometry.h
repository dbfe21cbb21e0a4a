// Points, sizes and rectangles in screen points, with the platform's rectangle rules.
//
// Gives: a rectangle is an origin and a size; a negative width or height extends the
// rectangle the other way (min/max and the tests use the standardized rectangle).
// contains(Point) includes the minimum edges and excludes the maximum ones; contains(Rect)
// is true when the other rectangle lies inside, edges included; intersects(Rect) needs
// an overlap of positive area (rectangles that only touch do not intersect).
//
// Leaves out: the null and infinite rectangles, affine transforms, integral rounding.
#pragma once

#include <algorithm>

namespace plat {

struct Point {
    double x = 0.0;
    double y = 0.0;
    bool operator==(const Point&) const = default;
};

struct Size {
    double width = 0.0;
    double height = 0.0;
    bool operator==(const Size&) const = default;
};

struct Rect {
    Point origin;
    Size size;

    constexpr Rect() = default;
    constexpr Rect(Point o, Size s) : origin(o), size(s) {}
    constexpr Rect(double x, double y, double width, double height) : origin{x, y}, size{width, height} {}

    bool operator==(const Rect&) const = default;

    double minX() const { return std::min(origin.x, origin.x + size.width); }
    double maxX() const { return std::max(origin.x, origin.x + size.width); }
    double midX() const { return origin.x + size.width / 2.0; }
    double minY() const { return std::min(origin.y, origin.y + size.height); }
    double maxY() const { return std::max(origin.y, origin.y + size.height); }
    double midY() const { return origin.y + size.height / 2.0; }
    double width() const { return maxX() - minX(); }
    double height() const { return maxY() - minY(); }
    bool isEmpty() const { return size.width == 0.0 || size.height == 0.0; }

    // The same rectangle with a non-negative size.
    Rect standardized() const { return Rect(minX(), minY(), width(), height()); }

    bool contains(Point p) const { return p.x >= minX() && p.x < maxX() && p.y >= minY() && p.y < maxY(); }
    bool contains(const Rect& r) const {
        return r.minX() >= minX() && r.maxX() <= maxX() && r.minY() >= minY() && r.maxY() <= maxY();
    }
    bool intersects(const Rect& r) const {
        return minX() < r.maxX() && r.minX() < maxX() && minY() < r.maxY() && r.minY() < maxY();
    }

    Rect offsetBy(double dx, double dy) const {
        Rect s = standardized();
        return Rect(s.origin.x + dx, s.origin.y + dy, s.size.width, s.size.height);
    }
    // Shrinks each side by dx or dy (grows for negative values); an inversion collapses to
    // an empty rectangle at the centre.
    Rect insetBy(double dx, double dy) const {
        Rect s = standardized();
        double w = std::max(0.0, s.size.width - 2.0 * dx);
        double h = std::max(0.0, s.size.height - 2.0 * dy);
        return Rect(s.midX() - w / 2.0, s.midY() - h / 2.0, w, h);
    }
};

} // namespace plat
