// The sparkle wipe: the strip wipe sped up so that it ends before the total
// time, with an optional band picture tiled along the moving front and
// optional sparkle pictures spawned along the front that drift, grow or
// shrink, turn and fade out by the end of the transition.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <random>
#include <vector>

#include "director/transitions/sf_wipe.h"

class KiraWipe final : public SfWipe {
public:
    // Particle draw modes (the blits' modes).
    static constexpr std::int32_t kModeNormal = 0;
    static constexpr std::int32_t kModeAdd = 1;
    static constexpr std::int32_t kModeBilinear = 2;
    // The band's extent across the front when no band picture is named.
    static constexpr std::int32_t kDefaultBand = 200;

    struct Particle {
        Particle() = default;
        // A particle spawned at place p along the wipe axis, drifting by
        // `drift` pixels at a random angle off the axis, for base life x a
        // random factor. `screen` is the logical screen the particles of the
        // run live on.
        Particle(std::int32_t pictureIndex, const std::function<double()>& randomFactor, bool horizontal,
                 std::int32_t p, std::int32_t drift, std::uint32_t startTime, std::int32_t baseLife,
                 const KLibSize& screen);

        std::int32_t x = 0;  // current top-left corner
        std::int32_t y = 0;
        std::uint8_t opacity = 255;
        double angle = 0.0;  // radians
        double scale = 1.0;
        std::int32_t pictureIndex = 0;
        std::int32_t startX = 0;
        std::int32_t startY = 0;
        std::int32_t endX = 0;
        std::int32_t endY = 0;
        std::uint32_t startTime = 0;  // ms of the transition
        std::int32_t life = 0;        // ms
    };

    // direction: as SfWipe's; bandName, particleNames: pictures loaded by
    // name ("," between particle names), empty for none; count: particles
    // per 100 pixels of band travel; sizeText: "a,c" or "a,b,c" particle
    // scales; particleTime: particle life as a fraction of the total (0 < t
    // < 1 for particles); speed: drift factor; rotation: degrees per second;
    // randomness: percent of random variation; mode: "add", "bilinear" or
    // normal; width: soft-edge width (0: the band's extent); alternation:
    // alternate tiles and particles mirrored.
    KiraWipe(const char* direction, const char* bandName, const char* particleNames, std::int32_t count,
             const char* sizeText, double particleTime, double speed, std::int32_t rotation, std::int32_t randomness,
             const char* mode, std::int32_t width, bool alternation);
    ~KiraWipe() override;

    void Restart(std::uint32_t total, IKBg* oldPicture, IKBg* surface) override;
    void Step(std::uint32_t total, std::uint32_t elapsed, IKBg* surface) override;
    void End() override;
    void Draw(IKBg* target, const KLibRect* rect, IKBg* surface) override;

    // random low + (random high - random low) x a uniform draw in [0, 1).
    double RandomFactor();
    // The time in which the line wipe and the band run, 0 to total.
    std::int32_t BandTimeOf(std::uint32_t total) const;

    // For tests.
    bool IsActive() const { return m_active; }
    IKBg* GetBand() const { return m_band.Get(); }
    std::int32_t GetBandPosition() const { return m_bandPosition; }
    std::int32_t GetBandStart() const { return m_bandStart; }
    std::int32_t GetBandEnd() const { return m_bandEnd; }
    const KLibRect& GetTile() const { return m_tile; }
    std::int32_t GetBandTime() const { return m_bandTime; }
    std::size_t GetParticlePictureCount() const { return m_particlePictures.size(); }
    std::int32_t GetParticleCount() const { return m_particleCount; }
    std::int32_t GetSpawned() const { return m_spawned; }
    double GetSizeA() const { return m_sizeA; }
    double GetSizeB() const { return m_sizeB; }
    double GetSizeC() const { return m_sizeC; }
    double GetParticleTime() const { return m_particleTime; }
    std::int32_t GetDrift() const { return m_drift; }
    std::int32_t GetRotation() const { return m_rotation; }
    std::int32_t GetRandomness() const { return m_randomness; }
    std::int32_t GetBlendMode() const { return m_blendMode; }
    const std::vector<Particle>& GetParticles() const { return m_particles; }

private:
    void LoadBand(const char* bandName);
    void PlaceBand();
    void LoadParticles(const char* particleNames);
    void ReadSizes(const char* sizeText);
    void SeedRandom();
    std::int32_t BandPositionAt(std::uint32_t elapsed) const;
    // Where a new particle of the picture starts along the wipe axis.
    std::int32_t SpawnPlace(std::int32_t pictureIndex);
    void SpawnParticles(std::uint32_t total, std::uint32_t elapsed);
    void StepParticle(Particle& particle, std::uint32_t elapsed) const;
    void DrawBand(IKBg* target, const KLibRect* rect) const;
    void DrawParticle(IKBg* target, const KLibRect* rect, const Particle& particle) const;

    bool m_active = false;
    ref_ptr<IKBg> m_band;
    KLibSize m_bandSize{};  // the band picture's size, or the default band's
    std::int32_t m_bandPosition = 0;
    std::int32_t m_bandStart = 0;
    std::int32_t m_bandEnd = 0;
    KLibRect m_tile{};
    std::int32_t m_bandTime = 0;
    std::vector<ref_ptr<IKBg>> m_particlePictures;
    std::int32_t m_particleCount = 0;
    std::int32_t m_spawned = 0;
    double m_sizeA = 1.0;
    double m_sizeB = 1.0;
    double m_sizeC = 1.0;
    double m_particleTime = 0.0;
    std::int32_t m_drift = 0;
    std::int32_t m_rotation = 0;
    std::int32_t m_randomness = 0;
    std::int32_t m_blendMode = kModeNormal;
    double m_randomLow = 1.0;
    double m_randomHigh = 1.0;
    std::mt19937 m_engine;
    std::function<double()> m_randomFactor;
    std::vector<Particle> m_particles;
    std::int32_t m_lastSpawnPosition = 0;
    KLibSize m_screen{};                        // the logical screen at construction
    std::optional<KLibSize> m_particleScreen;  // read when the first particle is made
};
