#pragma once
// Every car of the game, defined once in assets/cars.json: the garage shows
// these cars and the race drives them, so the ratings shown match the car
// driven. Traffic cars are listed separately.

#include <array>
#include <optional>
#include <string>
#include <vector>

namespace ot {

class Resources;
class Log;

struct CarLooksDefinition {
    std::string style = "sedan";  // body shape: buggy, hatchback, coupe, muscle, gt, hyper, sedan, van, truck
    std::array<float, 3> color{0.8f, 0.8f, 0.8f};  // linear RGB
    float length = 4.2f;                           // m
    float width = 1.8f;
    float height = 1.4f;
};

struct CarDefinition {
    std::string name;              // object name of the car, also stored as "selectedCar"
    float price = 0.0f;            // money, a whole amount below 2^31; 0 means free (never locked)
    float mass = 1200.0f;          // kg
    float engineTorque = 2000.0f;  // N·m
    float brakeTorque = 2000.0f;   // N·m
    float maxSpeed = 180.0f;       // km/h
    float steerAngle = 30.0f;      // degrees
    CarLooksDefinition looks;
};

struct CarCatalogue {
    std::vector<CarDefinition> cars;     // drivable, in file order
    std::vector<CarDefinition> traffic;  // computer-driven traffic
    std::vector<std::string> problems;   // entries left out while parsing

    [[nodiscard]] const CarDefinition* find(const std::string& name) const;

    // Reads "cars" from the resources. A missing or malformed file (the
    // warning names the file in the resources' assets folder), or a
    // malformed entry, is logged as a warning; the catalogue then holds what
    // could be read, and at least the free "Buggy" and one traffic car so a
    // race can always run.
    static CarCatalogue load(const Resources& resources, Log& log);
    // Parses the file's text; nullopt with `error` set when it is not a
    // usable catalogue.
    static std::optional<CarCatalogue> parse(const std::string& text, std::string& error);
    // The built-in fallback: one Buggy and one traffic sedan.
    static CarCatalogue fallback();
};

}  // namespace ot
