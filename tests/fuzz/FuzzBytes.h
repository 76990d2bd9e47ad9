// The byte layout a fuzz input is read in: single bytes, little-endian
// numbers and chunks of a 16-bit length and that many bytes. A reader never
// fails: past the end it hands out zeros and empty chunks, and a length
// longer than what is left is cut to it, so every input means something.
// The writer makes the same layout, for the seed corpus.
#pragma once

#include <QByteArray>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>

namespace zfuzz {

class Reader {
public:
    Reader(const uint8_t* data, size_t size) : m_p(data), m_left(size) {}

    bool atEnd() const { return m_left == 0; }
    size_t left() const { return m_left; }

    uint8_t byte()
    {
        if (!m_left)
            return 0;
        --m_left;
        return *m_p++;
    }
    int32_t i32() { return int32_t(number<uint32_t>()); }
    double f64()
    {
        const uint64_t bits = number<uint64_t>();
        double d;
        std::memcpy(&d, &bits, sizeof d);
        return d;
    }
    QByteArray chunk()
    {
        const size_t n = std::min<size_t>(number<uint16_t>(), m_left);
        return take(n);
    }
    // Whatever is left.
    QByteArray rest() { return take(m_left); }

private:
    template <class T>
    T number()
    {
        T v = 0;
        for (size_t i = 0; i < sizeof(T); ++i)
            v = T(v | T(T(byte()) << (8 * i)));
        return v;
    }
    QByteArray take(size_t n)
    {
        QByteArray out(reinterpret_cast<const char*>(m_p), int(n));
        m_p += n;
        m_left -= n;
        return out;
    }

    const uint8_t* m_p;
    size_t m_left;
};

class Writer {
public:
    Writer& byte(uint8_t b)
    {
        m_out.append(char(b));
        return *this;
    }
    Writer& i32(int32_t v) { return number(uint32_t(v), 4); }
    Writer& f64(double d)
    {
        uint64_t bits;
        std::memcpy(&bits, &d, sizeof d);
        return number(bits, 8);
    }
    Writer& chunk(const QByteArray& bytes)
    {
        const int n = std::min(bytes.size(), 0xFFFF);
        number(uint64_t(n), 2);
        m_out.append(bytes.constData(), n);
        return *this;
    }
    Writer& raw(const QByteArray& bytes)
    {
        m_out.append(bytes);
        return *this;
    }
    const QByteArray& bytes() const { return m_out; }

private:
    Writer& number(uint64_t v, int width)
    {
        for (int i = 0; i < width; ++i)
            m_out.append(char((v >> (8 * i)) & 0xFF));
        return *this;
    }

    QByteArray m_out;
};

} // namespace zfuzz
