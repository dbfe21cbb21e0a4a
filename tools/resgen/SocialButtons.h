#pragma once
// The social-network client's pictures, in "FBConnect.bundle/images": the dialog's title
// icon and close button, and the login button's login, wide login and logout faces, each
// with a pressed ("_down") look.
#include <string>

namespace resgen {

struct SocialPicture {
    std::string name; // file name inside the images folder
    int width, height;
};

// Every picture, with its size.
const SocialPicture* socialPictures(int* count);

// Writes one picture into `imagesDir`.
void writeSocialPicture(const SocialPicture& picture, const std::string& imagesDir);

} // namespace resgen
