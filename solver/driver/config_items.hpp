// The configuration as build items: every member of the record by the name that a build item
// ("member=value", TESSOLA_PARAM and make's PARAM) gives it, with its value written as such an
// item takes it, and the items that make a record out of the delivered one.
#pragma once

#include <charconv>
#include <cstddef>
#include <string>
#include <string_view>
#include <type_traits>

#include "solver/driver/param.hpp"

namespace tessola {

// The name of an enumerator, as a build item names it.
constexpr std::string_view item_name(TubeSetup v) { return v == TubeSetup::one_d ? "one_d" : "two_d"; }
constexpr std::string_view item_name(KernelType v) {
  return v == KernelType::cubic_spline ? "cubic_spline" : v == KernelType::gaussian ? "gaussian" : "quintic_spline";
}
constexpr std::string_view item_name(PairSearch v) {
  return v == PairSearch::direct_find ? "direct_find" : v == PairSearch::link_list ? "link_list" : "tree_search";
}
constexpr std::string_view item_name(PairH v) {
  return v == PairH::first_particle ? "first_particle" : "pair_mean";
}
constexpr std::string_view item_name(ForceForm v) {
  return v == ForceForm::density_product ? "density_product" : "density_squared";
}
constexpr std::string_view item_name(HUpdate v) {
  return v == HUpdate::none         ? "none"
         : v == HUpdate::volume     ? "volume"
         : v == HUpdate::divergence ? "divergence"
         : v == HUpdate::two_state  ? "two_state"
                                    : "density";
}
constexpr std::string_view item_name(TimeStepControl v) {
  return v == TimeStepControl::by_run ? "by_run" : v == TimeStepControl::fixed ? "fixed" : "cfl";
}
constexpr std::string_view item_name(CaseParticles v) {
  return v == CaseParticles::equal_mass ? "equal_mass" : "equal_spacing";
}
constexpr std::string_view item_name(Scheme v) { return v == Scheme::delivered ? "delivered" : "adaptive"; }
constexpr std::string_view item_name(ViscosityForm v) {
  return v == ViscosityForm::mu_term ? "mu_term" : "signal_velocity";
}
constexpr std::string_view item_name(GhostBand v) {
  return v == GhostBand::by_resolution ? "by_resolution" : v == GhostBand::own_h ? "own_h" : "search_h";
}

// Calls visit(name, value) for every member of c, in the order of the record.
template <class Visit>
constexpr void for_each_item(const Config& c, Visit&& visit) {
  visit("maxn", c.maxn);
  visit("dim", c.dim);
  visit("max_interaction", c.max_interaction);
  visit("threads", c.threads);
  visit("tube_setup", c.tube_setup);
  visit("resolution", c.resolution);
  visit("time_step", c.time_step);
  visit("end_time", c.end_time);
  visit("time_step_control", c.time_step_control);
  visit("cfl_number", c.cfl_number);
  visit("case_particles", c.case_particles);
  visit("load_initial_state", c.load_initial_state);
  visit("pair_search", c.pair_search);
  visit("pair_h", c.pair_h);
  visit("kernel_type", c.kernel_type);
  visit("density_by_summation", c.density_by_summation);
  visit("density_normalisation", c.density_normalisation);
  visit("force_form", c.force_form);
  visit("h_update", c.h_update);
  visit("virtual_particles", c.virtual_particles);
  visit("load_virtual_particles", c.load_virtual_particles);
  visit("ghost_particles", c.ghost_particles);
  visit("physical_viscosity", c.physical_viscosity);
  visit("artificial_viscosity", c.artificial_viscosity);
  visit("artificial_heat", c.artificial_heat);
  visit("external_forces", c.external_forces);
  visit("gravity", c.gravity);
  visit("wall_repulsion", c.wall_repulsion);
  visit("velocity_averaging", c.velocity_averaging);
  visit("interaction_statistics", c.interaction_statistics);
  visit("status_interval", c.status_interval);
  visit("save_interval", c.save_interval);
  visit("monitored_particle", c.monitored_particle);
  visit("conservation_log", c.conservation_log);
  visit("conservation_log_rows", c.conservation_log_rows);
  visit("snapshot_interval", c.snapshot_interval);
  visit("ghost_wall_rows", c.ghost_wall_rows);
  visit("ghost_reverse_vx", c.ghost_reverse_vx);
  visit("ghost_band", c.ghost_band);
  visit("scheme", c.scheme);
  visit("lattice_mass", c.lattice_mass);
  visit("h_factor", c.h_factor);
  visit("h_limit", c.h_limit);
  visit("ghost_density_mirror", c.ghost_density_mirror);
  visit("adiabatic_sound_speed", c.adiabatic_sound_speed);
  visit("viscosity_form", c.viscosity_form);
  visit("viscosity_alpha", c.viscosity_alpha);
  visit("viscosity_switch", c.viscosity_switch);
  visit("viscosity_alpha_min", c.viscosity_alpha_min);
  visit("viscosity_decay", c.viscosity_decay);
  visit("conductivity", c.conductivity);
}

namespace config_detail {
// Converts to any member type: counts the members of an aggregate by how many of these its
// braces take.
struct AnyMember {
  template <class T>
  constexpr operator T() const;
};
template <class T, class... Members>
constexpr std::size_t member_count() {
  if constexpr (requires { T{Members{}..., AnyMember{}}; }) {
    return member_count<T, Members..., AnyMember>();
  } else {
    return sizeof...(Members);
  }
}
constexpr std::size_t item_count() {
  std::size_t n = 0;
  for_each_item(Config{}, [&n](std::string_view, const auto&) { ++n; });
  return n;
}
}  // namespace config_detail

static_assert(config_detail::member_count<Config>() == config_detail::item_count(),
              "every member of Config must be listed in for_each_item");

// A value as a build item writes it: true or false, a whole number, the shortest decimal that
// reads back as the same double, or the enumerator's name.
template <class T>
std::string item_value(const T& value) {
  if constexpr (std::is_same_v<T, bool>) {
    return value ? "true" : "false";
  } else if constexpr (std::is_enum_v<T>) {
    return std::string(item_name(value));
  } else {
    char text[32];
    const auto end = std::to_chars(text, text + sizeof text, value).ptr;
    return std::string(text, end);
  }
}

// A derived quantity of the set-up as its single-precision constants give it: the shortest
// decimal that reads back to its single-precision value (0.0025 for 0.4f / 160), not the digits
// of the double it is computed in (0.002500000037252903).
// Decimal notation from 1e-4 to 1e16 (0.0005, not 5e-04), as Python writes numbers.
inline std::string single_value(double value) {
  const float v = static_cast<float>(value);
  const float magnitude = v < 0 ? -v : v;
  const bool decimal = magnitude == 0.0f || (magnitude >= 1e-4f && magnitude < 1e16f);
  char text[64];
  const auto end =
      std::to_chars(text, text + sizeof text, v, decimal ? std::chars_format::fixed : std::chars_format::scientific).ptr;
  return std::string(text, end);
}

// The items that turn the delivered record into c, "member=value" separated by blanks, in the
// order of the record; empty for the delivered record.
inline std::string changed_items(const Config& c) {
  std::string items;
  const Config d{};
  for_each_item(c, [&](std::string_view name, const auto& value) {
    using T = std::remove_cvref_t<decltype(value)>;
    T delivered_value{};
    for_each_item(d, [&](std::string_view n, const auto& v) {
      if constexpr (std::is_same_v<std::remove_cvref_t<decltype(v)>, T>) {
        if (n == name) delivered_value = v;
      }
    });
    if (value == delivered_value) return;
    if (!items.empty()) items += ' ';
    items += std::string(name) + "=" + item_value(value);
  });
  return items;
}

}  // namespace tessola
