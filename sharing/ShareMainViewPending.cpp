#include "sharing/ShareMainView.h"

void ShareMainView::closeShareMainViewWithActionSheetBackOn() {
    if (delegate_) delegate_->showActionSheet();
    dismissModalViewController(false);
}
