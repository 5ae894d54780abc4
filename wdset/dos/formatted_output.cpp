// SPDX-License-Identifier: MIT
// vsnprintf and snprintf: the printf conversions c, s, d, i, u, x, X, o and %, with the flags
// "-", "0", "+" and " ", a width and a precision (each also given as "*"), and the length
// modifiers h, hh, l and z, which change nothing where int and long are both 32 bits.
#include <stdint.h>
#include <stdio.h>

namespace {

// Collects the text for one vsnprintf call. Its length keeps growing after the buffer is full, so
// one pass gives both the cut text and the full length to return.
struct Output {
    char* buffer;
    size_t size;
    size_t length; // what the whole text needs, also past the end of the buffer
};

// One parsed % sequence. Parsing starts from these defaults, so each conversion needs a fresh
// object.
struct Conversion {
    bool left_aligned = false;
    bool zero_padded = false;
    char sign_prefix = 0; // '+', ' ' or none
    int width = 0;
    int precision = -1; // -1: none given
    char kind = 0;
};

void emit(Output& out, char c) {
    // The + 1 keeps the last byte free for the terminator. With size 0 or 1 no character is
    // stored, only counted.
    if (out.length + 1 < out.size) {
        out.buffer[out.length] = c;
    }
    ++out.length;
}

// A zero or negative count emits nothing, so callers can pass a padding that came out below zero.
void emit_repeated(Output& out, char c, int count) {
    for (int i = 0; i < count; ++i) {
        emit(out, c);
    }
}

// Moves the caller's format pointer past the digits and returns 0 when there are none, so
// "%.f"-style empty precisions read as 0 and a missing width as no padding.
int read_number(const char*& format) {
    int number = 0;
    while (*format >= '0' && *format <= '9') {
        number = number * 10 + (*format++ - '0');
    }
    return number;
}

// Reads flags, width, precision and length modifiers in that order and returns where the format
// text continues. The argument list is taken by reference because "*" consumes arguments ahead of
// the value itself.
const char* parse_conversion(const char* format, Conversion& c, va_list& arguments) {
    for (;; ++format) {
        if (*format == '-') {
            c.left_aligned = true;
        } else if (*format == '0') {
            // A plus sign wins over a blank in either order.
            c.zero_padded = true;
        } else if (*format == '+' || (*format == ' ' && c.sign_prefix != '+')) {
            c.sign_prefix = *format;
        } else {
            break;
        }
    }
    if (*format == '*') {
        c.width = va_arg(arguments, int);
        ++format;
        // A negative "*" width means left-aligned: -6 acts like the flag "-" with width 6. A
        // negative "*" precision needs no such step, since below zero already stands for none
        // given.
        if (c.width < 0) {
            c.left_aligned = true;
            c.width = -c.width;
        }
    } else {
        c.width = read_number(format);
    }
    if (*format == '.') {
        ++format;
        if (*format == '*') {
            c.precision = va_arg(arguments, int);
            ++format;
        } else {
            c.precision = read_number(format);
        }
    }
    while (*format == 'h' || *format == 'l' || *format == 'z') {
        ++format;
    }
    c.kind = *format;
    // A format that ends inside a conversion stays on its terminator, so the loop in vsnprintf
    // stops there.
    return *format == '\0' ? format : format + 1;
}

// The field: padding, then the prefix and the body, padding on the other side when left-aligned.
void emit_field(Output& out, const Conversion& c, const char* prefix, int zeros, const char* body,
                int body_length) {
    int prefix_length = 0;
    while (prefix[prefix_length] != '\0') {
        ++prefix_length;
    }
    // May be negative when the content is wider than the field; the content is then emitted whole.
    int padding = c.width - prefix_length - zeros - body_length;
    if (!c.left_aligned) {
        emit_repeated(out, ' ', padding);
    }
    for (int i = 0; i < prefix_length; ++i) {
        emit(out, prefix[i]);
    }
    emit_repeated(out, '0', zeros);
    for (int i = 0; i < body_length; ++i) {
        emit(out, body[i]);
    }
    if (c.left_aligned) {
        emit_repeated(out, ' ', padding);
    }
}

void emit_text(Output& out, const Conversion& c, const char* text) {
    if (text == nullptr) {
        text = "(null)";
    }
    int length = 0;
    // The precision is tested before the character is read, so "%.3s" works on three characters
    // without a terminator.
    while ((c.precision < 0 || length < c.precision) && text[length] != '\0') {
        ++length;
    }
    emit_field(out, c, "", 0, text, length);
}

// Takes sign and magnitude apart, so one digit loop serves signed and unsigned kinds. For -42 with
// "%05d" there are two digits and a sign, room is 5 - 1 - 2 = 2, and the result is "-0042".
void emit_number(Output& out, const Conversion& c, uint32_t magnitude, bool negative) {
    unsigned base = c.kind == 'o' ? 8 : (c.kind == 'x' || c.kind == 'X') ? 16 : 10;
    const char* digits = c.kind == 'X' ? "0123456789ABCDEF" : "0123456789abcdef";
    // The longest case is a 32-bit value in octal, which has 11 digits.
    char reversed[12];
    int length = 0;
    for (uint32_t rest = magnitude; rest != 0; rest /= base) {
        reversed[length++] = digits[rest % base];
    }
    // The loop above yields no digit for zero, so one is added here, except with precision 0,
    // where zero prints as no digits.
    if (magnitude == 0 && c.precision != 0) {
        reversed[length++] = '0';
    }
    char body[12];
    for (int i = 0; i < length; ++i) {
        body[i] = reversed[length - 1 - i];
    }
    char prefix[2] = {negative ? '-' : c.sign_prefix, 0};
    bool is_signed = c.kind == 'd' || c.kind == 'i';
    if (!is_signed) {
        prefix[0] = 0;
    }
    int zeros = c.precision > length ? c.precision - length : 0;
    // An explicit precision or left alignment switches the "0" flag off: 42 with "%06.3d" becomes
    // three blanks and "042".
    if (c.zero_padded && !c.left_aligned && c.precision < 0) {
        int room = c.width - (prefix[0] != 0 ? 1 : 0) - length;
        zeros = room > 0 ? room : 0;
    }
    emit_field(out, c, prefix, zeros, body, length);
}

void emit_conversion(Output& out, const Conversion& c, va_list& arguments) {
    switch (c.kind) {
    case 'c': {
        char character = char(va_arg(arguments, int));
        emit_field(out, c, "", 0, &character, 1);
        break;
    }
    case 's':
        emit_text(out, c, va_arg(arguments, const char*));
        break;
    case 'd':
    case 'i': {
        int32_t value = va_arg(arguments, int32_t);
        // Negating in unsigned arithmetic also holds for the lowest value: -2147483648 gives the
        // magnitude 2147483648, which int32_t cannot represent.
        uint32_t magnitude = value < 0 ? 0u - uint32_t(value) : uint32_t(value);
        emit_number(out, c, magnitude, value < 0);
        break;
    }
    case 'u':
    case 'x':
    case 'X':
    case 'o':
        emit_number(out, c, va_arg(arguments, uint32_t), false);
        break;
    case '%':
        emit(out, '%');
        break;
    default: // an unknown conversion is copied as it stands
        emit(out, '%');
        if (c.kind != '\0') {
            emit(out, c.kind);
        }
        break;
    }
}

} // namespace

extern "C" {

int vsnprintf(char* buffer, size_t size, const char* format, va_list arguments) {
    Output out = {buffer, size, 0};
    va_list rest;
    // The helpers advance this copy by reference, so each conversion continues at the argument
    // after the last one consumed.
    va_copy(rest, arguments);
    while (*format != '\0') {
        if (*format != '%') {
            emit(out, *format++);
            continue;
        }
        Conversion conversion;
        format = parse_conversion(format + 1, conversion, rest);
        emit_conversion(out, conversion, rest);
    }
    va_end(rest);
    if (size > 0) {
        // Text that needs 11 characters in a buffer of 8 keeps its first 7 and ends at index 7,
        // while the return value is still 11. A result of size or more therefore tells the caller
        // that the text was cut.
        buffer[out.length < size ? out.length : size - 1] = '\0';
    }
    return int(out.length);
}

int snprintf(char* buffer, size_t size, const char* format, ...) {
    va_list arguments;
    va_start(arguments, format);
    int length = vsnprintf(buffer, size, format, arguments);
    va_end(arguments);
    return length;
}
}
