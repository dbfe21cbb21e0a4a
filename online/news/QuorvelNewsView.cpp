#include "online/news/QuorvelNewsView.h"

namespace {

std::shared_ptr<plat::Button> roundedButton(const plat::Rect& frame, const std::string& title) {
    std::shared_ptr<plat::Button> button = plat::Button::buttonWithType(plat::ButtonType::RoundedRect);
    button->setFrame(frame);
    button->setTitle(title);
    return button;
}

} // namespace

std::shared_ptr<QuorvelNewsView> QuorvelNewsView::viewWithContent(const QuorvelNewsDialogContent& content,
                                                                  QuorvelNews& news, bool tablet) {
    const double width = tablet ? 540.0 : 320.0;
    const double height = tablet ? 620.0 : 480.0;
    const double margin = 20.0;
    const double inner = width - 2 * margin;
    std::shared_ptr<QuorvelNewsView> view(new QuorvelNewsView(plat::Rect(0, 0, width, height)));
    view->setBackgroundColor(plat::Color::gray(0.1, 0.92));

    view->btnUrl_ = plat::Button::buttonWithType(plat::ButtonType::Custom);
    view->btnUrl_->setFrame(plat::Rect(margin, margin, inner, inner * 0.5));
    view->btnUrl_->setBackgroundImage(content.picture);
    view->btnUrl_->setHidden(content.picture == nullptr);

    const double titleTop = margin + inner * 0.5 + 12.0;
    view->lblTitle_ = std::make_shared<plat::Label>(plat::Rect(margin, titleTop, inner, 28.0));
    view->lblTitle_->setFont(plat::Font::boldSystemFont(20.0));
    view->lblTitle_->setTextColor(plat::Color::white());
    view->lblTitle_->setText(content.title.value_or(""));

    const double buttonHeight = 40.0;
    const double buttonsTop = height - margin - buttonHeight;
    const double descriptionTop = titleTop + 36.0;
    view->txtDescription_ = std::make_shared<plat::TextView>(
        plat::Rect(margin, descriptionTop, inner, buttonsTop - 12.0 - descriptionTop));
    view->txtDescription_->setEditable(false);
    view->txtDescription_->setFont(plat::Font::systemFont(14.0));
    view->txtDescription_->setTextColor(plat::Color::white());
    view->txtDescription_->setBackgroundColor(plat::Color::clear());
    view->txtDescription_->setText(content.description.value_or(""));

    const double buttonWidth = (inner - 20.0) / 2;
    view->segClose_ =
        roundedButton(plat::Rect(margin, buttonsTop, buttonWidth, buttonHeight), content.closeButtonText);
    view->segGetIt_ = roundedButton(
        plat::Rect(margin + buttonWidth + 20.0, buttonsTop, buttonWidth, buttonHeight), content.okButtonText);

    view->segClose_->addAction(plat::ControlEvent::TouchUpInside, [&news] { news.closeDialog(); });
    view->segGetIt_->addAction(plat::ControlEvent::TouchUpInside, [&news] { news.openNewsUrl(); });
    view->btnUrl_->addAction(plat::ControlEvent::TouchUpInside, [&news] { news.openNewsUrl(); });

    for (const std::shared_ptr<plat::View>& part : std::initializer_list<std::shared_ptr<plat::View>>{
             view->btnUrl_, view->lblTitle_, view->txtDescription_, view->segClose_, view->segGetIt_})
        view->addSubview(part);
    return view;
}
