// What the group talk and listen animations need of a character: its own talk and listen
// animations, and the character's decision whether one may start now. The character view
// implements it.
#pragma once

#include <cstddef>
#include <memory>
#include <type_traits>
#include <vector>

class SoundAnimation;
class TalkAnimation;

class BacteriaGroupMember {
  public:
    virtual std::shared_ptr<TalkAnimation> talkAnimation() const = 0;
    virtual std::shared_ptr<SoundAnimation> listenAnimation() const = 0;
    // Starts `animation` on this character when its choice rules allow it now.
    virtual void playAnimation(const std::shared_ptr<SoundAnimation>& animation) = 0;

  protected:
    ~BacteriaGroupMember() = default;
};

// The main screen's list of characters as the group animations see it: not owned, read
// afresh at every use, so characters added or removed meanwhile are seen. Main thread only.
class BacteriaArray {
  public:
    BacteriaArray() = default; // no characters
    template <class Character>
    requires std::is_base_of_v<BacteriaGroupMember, Character>
    explicit BacteriaArray(const std::vector<std::shared_ptr<Character>>* list)
        : list_(list), count_(&countOf<Character>), at_(&memberAt<Character>) {}

    size_t count() const { return list_ ? count_(list_) : 0; }
    std::shared_ptr<BacteriaGroupMember> at(size_t index) const { return at_(list_, index); }

    // Calls `action` on each character in list order. The count is read again after each
    // call, so an action that changes the list does not run past its end.
    template <class Action> void forEach(Action&& action) const {
        for (size_t i = 0; i < count(); ++i)
            if (std::shared_ptr<BacteriaGroupMember> character = at(i)) action(*character);
    }

  private:
    template <class Character> static size_t countOf(const void* list) {
        return static_cast<const std::vector<std::shared_ptr<Character>>*>(list)->size();
    }
    template <class Character>
    static std::shared_ptr<BacteriaGroupMember> memberAt(const void* list, size_t i) {
        return (*static_cast<const std::vector<std::shared_ptr<Character>>*>(list))[i];
    }

    const void* list_ = nullptr;
    size_t (*count_)(const void*) = nullptr;
    std::shared_ptr<BacteriaGroupMember> (*at_)(const void*, size_t) = nullptr;
};
