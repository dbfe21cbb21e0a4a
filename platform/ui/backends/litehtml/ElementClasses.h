#pragma once
// An element's class names as litehtml (0.6) keeps them, split from its class attribute (a
// protected member, reached the way a derived class may).
#include <litehtml/litehtml.h>

namespace plat::litehtml_pages {

struct ElementClasses : litehtml::html_tag {
    static const litehtml::string_vector& of(const litehtml::html_tag& tag) {
        return tag.*(&ElementClasses::m_class_values);
    }
};

} // namespace plat::litehtml_pages
