// Message boxes: the modal notices the game shows before it exits or asks a yes/no question.
#pragma once

#include <string>
#include <string_view>

namespace kov::platform {

enum class MessageBoxKind { Information, Warning, Error, YesNo };
enum class MessageBoxResult { Ok, Yes, No };

class MessageBoxes {
public:
    virtual ~MessageBoxes() = default;
    virtual MessageBoxResult Show(std::string_view title, std::string_view text, MessageBoxKind kind) = 0;
};

}  // namespace kov::platform
