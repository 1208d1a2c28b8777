/*
 * Builds the list of player cars and traffic cars from JSON text and guarantees that a loaded
 * catalogue can run a race. Loading finds and reads the file, parsing splits it into the two
 * lists, and each entry is checked on its own, so one bad car is dropped while the rest stay.
 * Failures at file level come back as an error string, failures of single entries collect in the
 * catalogue's problems, and loading turns both into log warnings. The built-in catalogue stands in
 * for the whole file or fills whichever part is lacking.
 */
#include "race/car_catalogue.h"

#include <cmath>
#include <filesystem>

#include "platform/engine/log.h"
#include "platform/resources/json_value.h"
#include "platform/resources/resources.h"

namespace ot {

namespace {

// Fills the car from one JSON entry, or returns false with the reason in error. Required numbers
// default to -1, so an absent one fails the same range check as an impossible one. The steering
// angle is optional: without it 30 degrees is used, and values above 60 are refused.
bool readCar(const JsonValue& j, bool traffic, CarDefinition& car, std::string& error) {
    car.name = j["name"].asString();
    if (car.name.empty()) {
        error = "a car without a name";
        return false;
    }
    // A traffic car's price is not read at all; 0 lets it pass the price checks below.
    car.price = traffic ? 0.0f : j["price"].asFloat(-1.0f);
    car.mass = j["mass"].asFloat(-1.0f);
    car.engineTorque = j["engineTorque"].asFloat(-1.0f);
    car.brakeTorque = j["brakeTorque"].asFloat(-1.0f);
    car.maxSpeed = j["maxSpeed"].asFloat(-1.0f);
    car.steerAngle = j["steerAngle"].asFloat(30.0f);
    if (car.price < 0 || car.mass <= 0 || car.engineTorque <= 0 || car.brakeTorque <= 0 ||
        car.maxSpeed <= 0 || car.steerAngle <= 0 || car.steerAngle > 60) {
        error = "car \"" + car.name + "\" has a missing or impossible value";
        return false;
    }
    // The garage keeps prices as whole 32-bit amounts.
    if (car.price != std::floor(car.price) || car.price >= 2147483648.0f) {
        // 99.5 fails the whole-number test. 2147483647 is refused as well, since as a float it
        // rounds up to 2147483648; the largest price that passes is 2147483520.
        error = "car \"" + car.name + "\" has a price that is not a whole amount below 2147483648";
        return false;
    }
    // Looks are optional field by field: each default passed here is the value the struct already
    // holds, and nothing in this block can reject the car.
    const JsonValue looks = j["looks"];
    car.looks.style = looks["style"].asString(car.looks.style);
    for (std::size_t i = 0; i < 3; ++i) car.looks.color[i] = looks["color"][i].asFloat(car.looks.color[i]);
    car.looks.length = looks["length"].asFloat(car.looks.length);
    car.looks.width = looks["width"].asFloat(car.looks.width);
    car.looks.height = looks["height"].asFloat(car.looks.height);
    return true;
}

}  // namespace

// Searches the drivable cars only, not the traffic list, and the first of two equal names wins.
// The pointer refers into the vector, so it is valid only while this catalogue lives and its cars
// are not added to or moved.
const CarDefinition* CarCatalogue::find(const std::string& name) const {
    for (const auto& c : cars)
        if (c.name == name) return &c;
    return nullptr;
}

CarCatalogue CarCatalogue::fallback() {
    CarCatalogue c;
    CarDefinition buggy;
    buggy.name = "Buggy";
    buggy.maxSpeed = 150.0f;
    buggy.looks.style = "buggy";
    c.cars.push_back(buggy);
    CarDefinition sedan;
    sedan.name = "TrafficSedan";
    sedan.maxSpeed = 120.0f;
    c.traffic.push_back(sedan);
    return c;
}

// Returns nullopt only when the text is not JSON or either list is not an array. Empty lists and
// rejected entries still give a catalogue, which the loader then tops up.
std::optional<CarCatalogue> CarCatalogue::parse(const std::string& text, std::string& error) {
    const auto doc = JsonValue::parse(text, &error);
    if (!doc) return std::nullopt;
    if (!(*doc)["cars"].isArray() || !(*doc)["traffic"].isArray()) {
        error = "expected the lists \"cars\" and \"traffic\"";
        return std::nullopt;
    }
    CarCatalogue out;
    for (const auto& [list, traffic, target] :
         {std::tuple{(*doc)["cars"], false, &out.cars}, std::tuple{(*doc)["traffic"], true, &out.traffic}}) {
        for (std::size_t i = 0; i < list.size(); ++i) {
            CarDefinition car;
            std::string problem;
            if (readCar(list[i], traffic, car, problem))
                target->push_back(car);
            else
                out.problems.push_back(problem + "; left out");
        }
    }
    return out;
}

CarCatalogue CarCatalogue::load(const Resources& resources, Log& log) {
    // The warning names the file read, or the one looked for when there is
    // none, in whichever assets folder the game was given.
    const std::optional<std::filesystem::path> file = resources.find("cars");
    const std::filesystem::path shown = file ? *file : resources.assetsDir() / "cars.json";
    const std::optional<std::string> text = file ? resources.loadText("cars") : std::nullopt;
    // This reason stands unless parsing runs and replaces it with its own.
    std::string error = file ? "the file cannot be opened" : "the file is missing";
    std::optional<CarCatalogue> catalogue;
    if (text) catalogue = parse(*text, error);
    if (!catalogue) {
        log.warning("Car catalogue " + shown.string() + " could not be read (" + error +
                    "); using the built-in Buggy");
        return fallback();
    }
    for (const auto& p : catalogue->problems) log.warning("Car catalogue: " + p);
    const CarCatalogue builtIn = fallback();
    if (!catalogue->find("Buggy")) {
        log.warning("Car catalogue has no \"Buggy\"; adding the built-in one");
        // Also reached when the file had a Buggy entry that was rejected. It goes in at the front,
        // so the file's cars each move back one place.
        catalogue->cars.insert(catalogue->cars.begin(), builtIn.cars.front());
    }
    if (catalogue->traffic.empty()) {
        log.warning("Car catalogue has no traffic cars; adding the built-in sedan");
        catalogue->traffic.push_back(builtIn.traffic.front());
    }
    return *catalogue;
}

}  // namespace ot
