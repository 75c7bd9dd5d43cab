/*
 * Runs a wipe whose front can carry a tiled band picture and shed particles. The constructor loads
 * the pictures and fixes the band's path, and Restart lays out the strips and empties the particle
 * list. Each Step then derives the band time, moves strips and band, spawns particles for the
 * distance travelled, ages them and drops the expired ones. Draw paints the state the last Step
 * left, so Step has to run first for a frame to show a new moment. End leaves Step idle until the
 * next Restart.
 */
#include "director/transitions/kira_wipe.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>

#include "data/csv_read_number.h"
#include "director/transitions/fade_math.h"
#include "image/bg_helpers.h"
#include "kernel/logical_screen.h"
#include "platform/system/clock.h"
#include "platform/system/random15.h"
#include "sprite/picture/bg_info.h"

namespace {

constexpr std::int32_t kPictureLoadFlags = 5;
constexpr double kQuarterTurn = 1.570796;

// Empty pieces are kept: "a,,b" gives three parts and an empty text gives one empty part. The
// parts are views into the text, which must outlive them.
std::vector<std::string_view> SplitAtCommas(std::string_view text) {
    std::vector<std::string_view> parts;
    std::size_t from = 0;
    for (;;) {
        const std::size_t comma = text.find(',', from);
        parts.push_back(text.substr(from, comma == std::string_view::npos ? std::string_view::npos : comma - from));
        if (comma == std::string_view::npos) return parts;
        from = comma + 1;
    }
}

bool IsEmpty(const char* text) { return !text || !*text; }

// (1 - f) x from + f x to, truncated, f in single precision.
std::int32_t Between(std::int32_t from, std::int32_t to, float f) {
    return TruncToInt32((1.0f - f) * static_cast<float>(from) + f * static_cast<float>(to));
}

// A particle coordinate moving linearly over its life.
std::int32_t MovedCoordinate(std::int32_t from, std::int32_t to, std::int64_t u, std::int32_t life) {
    if (from == to || u < 0) return from;
    // A life of 0 ends here too, before the division below could use it.
    if (u >= life) return to;
    return Between(from, to, static_cast<float>(u) / static_cast<float>(life));
}

}  // namespace

KiraWipe::Particle::Particle(std::int32_t index, const std::function<double()>& randomFactor, bool horizontal,
                             std::int32_t p, std::int32_t drift, std::uint32_t start, std::int32_t baseLife,
                             const KLibSize& screen)
    : pictureIndex(index), startTime(start) {
    // A random deviation from the wipe axis.
    const double a = (randomFactor() - 1.0) * kQuarterTurn;
    // With randomness 50 the factor runs from 0.5 to 1.5, so the angle stays within 45 degrees of
    // the axis. A drift of 100 at 45 degrees splits into about 70 along and 70 across.
    const double along = std::cos(a) * drift;
    const double across = std::sin(a) * drift;
    if (horizontal) {
        // The place across the axis is random over the screen; the test keeps an empty screen from
        // causing a remainder by zero.
        const std::int32_t at = screen.height > 0 ? platform::Random15() % screen.height : 0;
        startX = p;
        startY = at;
        endX = fade::TruncDouble(p + along);
        endY = fade::TruncDouble(at + across);
    } else {
        const std::int32_t at = screen.width > 0 ? platform::Random15() % screen.width : 0;
        startX = at;
        startY = p;
        endX = fade::TruncDouble(at + across);
        endY = fade::TruncDouble(p + along);
    }
    x = startX;
    y = startY;
    // A fresh draw, so life and angle vary independently. A particle whose life comes out as 0 is
    // removed in the same Step that spawned it.
    life = fade::TruncDouble(baseLife * randomFactor());
}

KiraWipe::KiraWipe(const char* direction, const char* bandName, const char* particleNames, std::int32_t count,
                   const char* sizeText, double particleTime, double speed, std::int32_t rotation,
                   std::int32_t randomness, const char* mode, std::int32_t width, bool alternation)
    : SfWipe(width, direction, 0, 0), m_screen(GetLogicalScreenSize()) {
    const double t = particleTime;
    const std::int32_t along = m_horizontal ? m_screen.width : m_screen.height;
    // Without randomness the band runs for 1 - t of the total, so t / (1 - t) scales the drift to
    // the band's pace. For t = 0.25, speed 1 and 800 pixels along the wipe this is 200 / 0.75,
    // truncated to 266.
    const std::int32_t drift = t < 1.0 ? fade::TruncDouble(t * speed * along / (1.0 - t)) : 0;
    LoadBand(bandName);
    // A width of 0 is the band's own extent along the wipe.
    if (width == 0) m_width = std::max(m_horizontal ? m_bandSize.width : m_bandSize.height, 1);
    PlaceBand();
    if (alternation) {
        const std::int32_t tileAcross = m_horizontal ? m_tile.bottom - m_tile.top : m_tile.right - m_tile.left;
        const std::int32_t screenAcross = m_horizontal ? m_screen.height : m_screen.width;
        // Alternation needs a tile smaller than the screen across the wipe. Without a band picture
        // the tile is empty, so this gives 0 and particles are not mirrored either.
        m_alternation = tileAcross < screenAcross ? tileAcross : 0;
    }
    if (!IsEmpty(particleNames) && t > 0.0 && t < 1.0) LoadParticles(particleNames);
    // If no particle picture loaded, the particle time stays 0 and BandTimeOf gives the band the
    // whole total.
    if (!m_particlePictures.empty()) {
        ReadSizes(sizeText);
        m_particleTime = t;
        m_drift = m_direction == kRight || m_direction == kDown ? drift : -drift;
        m_rotation = rotation;
        m_randomness = randomness;
        m_particleCount = count;
        if (mode && std::strcmp(mode, "add") == 0) m_blendMode = kModeAdd;
        if (mode && std::strcmp(mode, "bilinear") == 0) m_blendMode = kModeBilinear;
    }
    m_randomLow = (100.0 - randomness) / 100.0;
    m_randomHigh = (100.0 + randomness) / 100.0;
    SeedRandom();
    // The closure holds this object's address, so a copied or moved wipe would still draw from the
    // old object's engine.
    m_randomFactor = [this] { return RandomFactor(); };
    m_active = true;
}

KiraWipe::~KiraWipe() = default;

void KiraWipe::LoadBand(const char* bandName) {
    // Without a band picture (none named, or the name does not load) the
    // band is 200 pixels across the front, with nothing drawn.
    m_bandSize = m_horizontal ? KLibSize{kDefaultBand, m_screen.height} : KLibSize{m_screen.width, kDefaultBand};
    m_tile = {};
    if (IsEmpty(bandName)) return;
    m_band = LoadBg(bandName, kPictureLoadFlags);
    if (!m_band) return;
    m_bandSize = *m_band->GetExtent();
    // The tile rectangle only sets how the band repeats; without a "%tile" layer the whole picture
    // is the tile.
    if (FAILED(GetBgLayerRect(m_band.Get(), "%tile", 0, &m_tile))) m_tile = *m_band->GetRect();
}

void KiraWipe::PlaceBand() {
    switch (m_direction) {
        case kDown:
            // The band starts and ends just outside the screen. Moving down, a band 100 high on a
            // screen 600 high goes from -100 to 600, a travel of 700 pixels.
            m_bandStart = -m_bandSize.height;
            m_bandEnd = m_screen.height;
            break;
        case kLeft:
            m_bandStart = m_screen.width;
            m_bandEnd = -m_bandSize.width;
            break;
        case kUp:
            m_bandStart = m_screen.height;
            m_bandEnd = -m_bandSize.height;
            break;
        default:
            m_bandStart = -m_bandSize.width;
            m_bandEnd = m_screen.width;
            break;
    }
    m_bandPosition = m_bandStart;
    m_lastSpawnPosition = m_bandStart;
}

void KiraWipe::LoadParticles(const char* particleNames) {
    // A name that does not load is left out.
    for (std::string_view name : SplitAtCommas(particleNames)) {
        if (name.empty()) continue;
        ref_ptr<IKBg> picture = LoadBg(std::string(name).c_str(), kPictureLoadFlags);
        // Only pictures with pixels enter the list, so later code can use its entries without a
        // null check. A name given twice is stored twice and is picked more often.
        if (picture && picture->GetPixels()) m_particlePictures.push_back(picture);
    }
}

void KiraWipe::ReadSizes(const char* sizeText) {
    const std::vector<std::string_view> values = SplitAtCommas(sizeText ? sizeText : "");
    if (values.size() == 2) {
        m_sizeA = TableRealValue(values[0]);
        m_sizeC = TableRealValue(values[1]);
        // Two values get their midpoint as the middle size: "1,0" becomes 1, 0.5, 0. Any other
        // count than two or three leaves all sizes at 1.
        m_sizeB = (m_sizeA + m_sizeC) / 2.0;
    } else if (values.size() == 3) {
        m_sizeA = TableRealValue(values[0]);
        m_sizeB = TableRealValue(values[1]);
        m_sizeC = TableRealValue(values[2]);
    }
}

void KiraWipe::SeedRandom() {
    const std::uint32_t tick = platform::TickMilliseconds();
    const auto draw = static_cast<std::uint32_t>(platform::Random15());
    std::seed_seq seed{tick, draw};
    m_engine.seed(seed);
}

double KiraWipe::RandomFactor() {
    // Randomness 30 gives factors from 0.7 up to, but not including, 1.3.
    return m_randomLow + (m_randomHigh - m_randomLow) * std::generate_canonical<double, 32>(m_engine);
}

std::int32_t KiraWipe::BandTimeOf(std::uint32_t total) const {
    const double whole = static_cast<double>(total);
    // The longest possible particle life is taken off the total. With total 1000, particle time
    // 0.25 and randomness 20 that is 1000 - 300 = 700, so a particle spawned just before 700 is
    // still gone by 1000.
    const double time = whole - m_particleTime * whole * (m_randomness + 100.0) / 100.0;
    // Particles that would outlive the total leave the wipe no time: it is
    // complete at once. (Also a NaN gives 0.)
    if (!(time > 0.0)) return 0;
    return fade::TruncDouble(std::min(time, whole));
}

void KiraWipe::Restart(std::uint32_t total, IKBg* oldPicture, IKBg*) {
    m_bandTime = BandTimeOf(total);
    IKBg* sized = oldPicture ? oldPicture : m_oldPicture.Get();
    LayOutStrips(sized ? *sized->GetExtent() : KLibSize{}, static_cast<std::uint32_t>(m_bandTime));
    m_spawned = 0;
    m_particles.clear();
    // The spawn count and this position must go back together with the band's start, as the number
    // of particles due is measured from there.
    m_lastSpawnPosition = m_bandStart;
    m_active = true;
}

std::int32_t KiraWipe::BandPositionAt(std::uint32_t elapsed) const {
    if (m_bandStart == m_bandEnd) return m_bandStart;
    // This also catches a band time of 0 before the division. The comparison is in 64 bits because
    // the two times differ in signedness.
    if (static_cast<std::int64_t>(m_bandTime) <= elapsed) return m_bandEnd;
    const float f = static_cast<float>(elapsed) / static_cast<float>(m_bandTime);
    return Between(m_bandStart, m_bandEnd, f);
}

void KiraWipe::Step(std::uint32_t total, std::uint32_t elapsed, IKBg*) {
    if (!m_active) return;
    m_bandTime = BandTimeOf(total);
    StepStrips(elapsed);
    m_bandPosition = BandPositionAt(elapsed);
    // Spawning needs the new band position and comes before the ageing loop, so new particles get
    // their opacity, scale and angle in the same Step.
    SpawnParticles(total, elapsed);
    for (Particle& particle : m_particles) StepParticle(particle, elapsed);
    std::erase_if(m_particles, [elapsed](const Particle& particle) {
        return static_cast<std::uint32_t>(particle.startTime + static_cast<std::uint32_t>(particle.life)) <= elapsed;
    });
}

std::int32_t KiraWipe::SpawnPlace(std::int32_t pictureIndex) {
    std::int32_t p = m_bandPosition;
    // Spreads the particles over the stretch covered since the last spawn, so that a long step
    // does not bunch them at the front. The last position changes only after the whole batch; with
    // an empty list just the first particle sits at the band itself.
    if (!m_particles.empty() && m_lastSpawnPosition != m_bandPosition) {
        const float m = static_cast<float>(platform::Random15() % 100) / 100.0f;
        p = Between(m_lastSpawnPosition, m_bandPosition, m);
    }
    // Centred on the band.
    const KLibSize picture = *m_particlePictures[static_cast<std::size_t>(pictureIndex)]->GetExtent();
    const std::int32_t pictureAlong = m_horizontal ? picture.width : picture.height;
    const std::int32_t bandAlong = m_horizontal ? m_bandSize.width : m_bandSize.height;
    const std::int32_t centre = m_band ? bandAlong / 2 : kDefaultBand / 2;
    // A band of 100 and a picture of 40 pixels along the wipe shift the start by 50 - 20 = 30.
    return AddClampedInt32(p, centre - pictureAlong / 2);
}

void KiraWipe::SpawnParticles(std::uint32_t total, std::uint32_t elapsed) {
    if (m_particlePictures.empty() || elapsed >= static_cast<std::uint32_t>(m_bandTime)) return;
    const std::int64_t travelled = std::abs(static_cast<std::int64_t>(m_bandPosition) - m_bandStart);
    // The number due comes from the whole distance, so fractions are not lost between steps. At 5
    // per 100 pixels, 250 pixels make 12; with 10 already spawned, 2 are due.
    const std::int64_t due = static_cast<std::int64_t>(m_particleCount) * travelled / 100 - m_spawned;
    // The last spawn position stays put here, so the next batch spreads over the skipped stretch
    // as well.
    if (due <= 0) return;
    if (!m_particleScreen) m_particleScreen = GetLogicalScreenSize();
    const std::int32_t along = m_horizontal ? m_screen.width : m_screen.height;
    const std::int32_t baseLife = fade::TruncDouble(m_particleTime * static_cast<double>(total));
    const auto pictures = static_cast<std::int32_t>(m_particlePictures.size());
    for (std::int64_t i = 0; i < due; ++i) {
        const std::int32_t index = platform::Random15() % pictures;
        std::int32_t p = SpawnPlace(index);
        std::int32_t drift = m_drift;
        if (m_alternation > 0 && (platform::Random15() & 1) != 0) {
            // About half of the particles follow the mirrored tiles: both the place and the drift
            // are reversed along the wipe.
            drift = -drift;
            p = along - p;
        }
        m_particles.emplace_back(index, m_randomFactor, m_horizontal, p, drift, elapsed, baseLife, *m_particleScreen);
        ++m_spawned;
    }
    m_lastSpawnPosition = m_bandPosition;
}

void KiraWipe::StepParticle(Particle& particle, std::uint32_t elapsed) const {
    const std::int64_t u = static_cast<std::int64_t>(elapsed) - particle.startTime;
    const std::int32_t life = particle.life;
    particle.x = MovedCoordinate(particle.startX, particle.endX, u, life);
    particle.y = MovedCoordinate(particle.startY, particle.endY, u, life);
    if (u >= life)
        particle.opacity = 0;
    else if (u < 0)
        particle.opacity = 255;
    else
        particle.opacity = fade::TruncToOpacity((1.0f - static_cast<float>(u) / static_cast<float>(life)) * 255.0f);
    // From size a to b over the first half of the life, then to c.
    const std::int32_t half = life / 2;
    // With sizes 1, 0.5, 0 and a life of 1000, the scale is 0.75 at 250 ms and 0.25 at 750 ms.
    if (elapsed < particle.startTime + static_cast<std::uint32_t>(half)) {
        const float f = u <= 0 ? 0.0f : static_cast<float>(u) / static_cast<float>(half);
        particle.scale = m_sizeA + (m_sizeB - m_sizeA) * f;
    } else {
        const std::int64_t v = u - half;
        // For a life of 0 or 1 the half is 0, and this test takes the final size instead of
        // dividing by zero.
        if (v >= half) {
            particle.scale = m_sizeC;
        } else {
            const float f = static_cast<float>(v) / static_cast<float>(half);
            particle.scale = m_sizeB + (m_sizeC - m_sizeB) * f;
        }
    }
    // At 90 degrees per second, 500 ms give an eighth of a turn, about 0.785 radians.
    particle.angle = static_cast<double>(static_cast<std::uint32_t>(u)) / 1000.0 * m_rotation / 360.0 * 3.141592 * 2.0;
}

void KiraWipe::End() {
    m_particles.clear();
    m_spawned = 0;
    // Step returns at once while this is false; the pictures and settings stay loaded for another
    // Restart.
    m_active = false;
    SfWipe::End();
}

void KiraWipe::DrawBand(IKBg* target, const KLibRect* rect) const {
    IKBg* band = m_band.Get();
    const std::int32_t w = m_screen.width;
    const std::int32_t h = m_screen.height;
    // A tile of no extent along the tiling draws the band once.
    if (!m_horizontal) {
        const std::int32_t step = m_tile.right - m_tile.left;
        // Starting at minus the tile's left edge puts that edge at screen column 0.
        std::int64_t x = -static_cast<std::int64_t>(m_tile.left);
        for (std::int32_t i = 0; x < w; ++i, x += step) {
            // Odd copies run the opposite way: on a screen 600 high, a band 100 high at 50 is
            // mirrored to 450.
            const bool mirrored = m_alternation > 0 && (i & 1) != 0;
            const std::int32_t y = mirrored ? h - m_bandSize.height - m_bandPosition : m_bandPosition;
            target->Blt(band, static_cast<std::int32_t>(x), y, 255, nullptr, nullptr, rect, kBltNormal);
            if (step <= 0) break;
        }
        return;
    }
    const std::int32_t step = m_tile.bottom - m_tile.top;
    std::int64_t y = -static_cast<std::int64_t>(m_tile.top);
    for (std::int32_t i = 0; y < h; ++i, y += step) {
        const bool mirrored = m_alternation > 0 && (i & 1) != 0;
        const std::int32_t x = mirrored ? w - m_bandSize.width - m_bandPosition : m_bandPosition;
        target->Blt(band, x, static_cast<std::int32_t>(y), 255, nullptr, nullptr, rect, kBltNormal);
        if (step <= 0) break;
    }
}

void KiraWipe::DrawParticle(IKBg* target, const KLibRect* rect, const Particle& particle) const {
    // Truncation brings the opacity to 0 shortly before a long life ends, so a listed particle may
    // have nothing to draw.
    if (particle.opacity == 0) return;
    IKBg* picture = m_particlePictures[static_cast<std::size_t>(particle.pictureIndex)].Get();
    const KLibSize size = *picture->GetExtent();
    const std::int32_t sw = fade::TruncDouble(size.width * particle.scale);
    const std::int32_t sh = fade::TruncDouble(size.height * particle.scale);
    const std::int32_t o = (size.width - sw) / 2;  // the same offset on both axes
    const std::int32_t left = AddClampedInt32(particle.x, o);
    const std::int32_t top = AddClampedInt32(particle.y, o);
    if (m_rotation == 0) {
        if (sw <= 0 || sh <= 0) return;
        const KLibSize scaled{sw, sh};
        target->Blt(picture, left, top, particle.opacity, nullptr, &scaled, rect, m_blendMode);
        return;
    }
    const std::int32_t hw = sw / 2;
    const std::int32_t hh = sh / 2;
    const std::int32_t cx = AddClampedInt32(left, hw);
    const std::int32_t cy = AddClampedInt32(top, hh);
    const double cosine = std::cos(particle.angle);
    const double sine = std::sin(particle.angle);
    // Top left, top right and bottom left, relative to the centre; the fourth corner follows from
    // these three.
    const std::int32_t corners[3][2] = {{-hw, -hh}, {hw, -hh}, {-hw, hh}};
    KLibPoint points[3];
    for (int i = 0; i < 3; ++i) {
        const double px = corners[i][0];
        const double py = corners[i][1];
        // A quarter turn takes the corner (-10, -10) to about (10, -10), from top left to top
        // right, so positive angles turn clockwise on screen.
        points[i] = {AddClampedInt32(fade::TruncDouble(px * cosine - py * sine), cx),
                     AddClampedInt32(fade::TruncDouble(py * cosine + px * sine), cy)};
    }
    const KLibRect whole{0, 0, size.width, size.height};
    target->ParallelogramBlt(picture, &whole, points, particle.opacity, rect, m_blendMode);
}

void KiraWipe::Draw(IKBg* target, const KLibRect* rect, IKBg* surface) {
    if (!target) return;
    // The order sets the layering: the band covers the strips' moving edge and the particles lie
    // over both.
    DrawStrips(target, rect, surface);
    if (m_band) DrawBand(target, rect);
    for (const Particle& particle : m_particles) DrawParticle(target, rect, particle);
}
