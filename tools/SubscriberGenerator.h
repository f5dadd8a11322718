#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <random>
#include <string>
#include <vector>

namespace tools {

// Longest text each column takes, in characters (= Windows-1251 bytes).
struct ColumnLimits {
    static constexpr std::size_t kPhone = 5;
    static constexpr std::size_t kName = 25;
    static constexpr std::size_t kStreet = 15;
    static constexpr std::size_t kHouse = 3;
    static constexpr std::size_t kFlat = 3;
    static constexpr std::size_t kNotes = 35;
};

// One row of TSPR; text in Windows-1251 bytes, nullopt for NULL.
struct Subscriber {
    std::int32_t pid = 0;
    std::optional<std::string> phone, name, street, house, flat, notes;
    std::array<std::int32_t, 4> groups{}; // DRUGI, RABOTA, RODICHI, UCHEBA
    std::optional<std::string> photo;     // JPEG bytes
};

// Subscribers of one rural district: the district centre's streets and the villages around it.
// The same seed always yields the same rows.
class SubscriberGenerator {
public:
    static constexpr std::uint32_t kDefaultSeed = 1962;

    explicit SubscriberGenerator(std::uint32_t seed = kDefaultSeed);

    // Text columns and groups; no key and no photo.
    Subscriber next();

private:
    struct Place {
        std::string name;
        char phonePrefix; // exchange digit of the village
        bool village;
    };
    struct Surname {
        std::string male, female;
    };

    std::size_t pick(std::size_t n) { return m_rng() % n; }
    bool chance(unsigned percent) { return m_rng() % 100 < percent; }
    template <typename T> const T& pickFrom(const std::vector<T>& v) { return v[pick(v.size())]; }

    std::string personName();
    std::string digits(std::size_t count);

    std::mt19937 m_rng;
    std::vector<Surname> m_surnames;
    std::vector<std::string> m_maleInitials, m_femaleInitials, m_patronymicInitials;
    std::vector<std::string> m_organisations;
    std::vector<Place> m_places;
    std::vector<std::string> m_notes;
    std::string m_houseLetters;
};

} // namespace tools
