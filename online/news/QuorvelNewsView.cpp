#include "online/news/QuorvelNewsView.h"

#include "platform/foundation/Device.h"

std::shared_ptr<QuorvelNewsView> QuorvelNewsView::viewWithContent(const QuorvelNewsDialogContent& content,
                                                                  QuorvelNews& news, bool tablet) {
    std::shared_ptr<QuorvelNewsView> view(new QuorvelNewsView(news));
    const std::string path =
        plat::InterfaceLoader::pathForInterface(tablet ? "QuorvelNewsIpadModal" : "QuorvelNews");
    const plat::LoadedInterface loaded = plat::InterfaceLoader::load(path, *view);
    if (!loaded.view) throw plat::InterfaceError(path, "view", "missing property");
    // The file's root view lends this view its place and colour, and hands over its parts.
    view->setFrame(loaded.view->frame());
    view->setBackgroundColor(loaded.view->backgroundColor());
    for (const std::shared_ptr<plat::View>& part : std::vector(loaded.view->subviews()))
        view->addSubview(part);

    view->lblTitle_->setText(content.title.value_or(""));
    view->txtDescription_->setText(content.description.value_or(""));
    view->segClose_->setTitle(content.closeButtonText);
    view->segGetIt_->setTitle(content.okButtonText);
    view->btnUrl_->setBackgroundImage(content.picture);
    view->btnUrl_->setHidden(content.picture == nullptr);
    return view;
}

void QuorvelNewsView::bindInterface(plat::InterfaceBindings& bindings) {
    bindings.outlet("lblTitle", &lblTitle_);
    bindings.outlet("txtDescription", &txtDescription_);
    bindings.outlet("btnUrl", &btnUrl_);
    bindings.outlet("segClose", &segClose_);
    bindings.outlet("segGetIt", &segGetIt_);
    bindings.action("closeDialog", [this] { news_.closeDialog(); });
    bindings.action("openNewsUrl", [this] { news_.openNewsUrl(); });
}

plat::Size QuorvelNewsView::pictureSize(QuorvelNews& news, bool tablet) {
    try {
        return viewWithContent({}, news, tablet)->btnUrl().frame().size;
    } catch (const plat::InterfaceError&) {
        return plat::Device::screenSize(); // the dialog will not show either
    }
}
