/*
 * Gives the Portuguese wording for a registry status.
 */
#include "platform/registry.h"

namespace platform::registry {

std::string describe(Status status) {
    switch (status) {
        case Status::Ok:
            return "sucesso";
        case Status::NotFound:
            return "não encontrado";
        case Status::AccessDenied:
            return "acesso negado";
        case Status::WrongType:
            return "tipo de valor incorreto";
        // Leaves the switch for the general text below, which also covers values outside the
        // enumeration.
        case Status::Error:
            break;
    }
    return "erro de registro";
}

}  // namespace platform::registry
