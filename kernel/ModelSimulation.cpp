/*
 * Runs a layered soil column through one day at a time, keeping the balance of water and of a
 * substance with its transformation products. The constructor cuts the horizons into layers and
 * fills them; Step advances a day, and Value reads the resulting state by variable name. Within a
 * day the water routines come first and record their movements in a DayFlows, which
 * TransportSolutes then turns into mass movements, so their order matters. Depths count positive
 * downwards in m, while groundwater is a level, negative below the surface. Water is kept in m,
 * compound mass in g.m-2 and concentration in g.m-3. Balance totals only accumulate over the run.
 */
#include "kernel/ModelSimulation.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace quelmmodel {

namespace {

constexpr double kGasConstant = 8.314;   // J.mol-1.K-1
constexpr double kKelvin = 273.15;
constexpr double kLn2 = 0.6931471805599453;
constexpr double kPi = 3.14159265358979323846;

// Moisture on the drying curve for a pressure head in cm; PressureHead is its inverse. With
// thetaRes 0.05, thetaSat 0.45, alphaDry 0.02, n 2 and a head of -100, the suction term is 1 + 2^2
// = 5, m is 0.5, and the result is 0.05 + 0.4 / 2.236 = 0.229.
double VanGenuchtenTheta(const Horizon& h, double headCm)
{
    // Must come before the power below: a positive head would give pow a negative base, which has
    // no real result for a fractional n.
    if (headCm >= 0)
        return h.thetaSat;
    const double m = 1 - 1 / h.n;
    return h.thetaRes + (h.thetaSat - h.thetaRes) / std::pow(1 + std::pow(h.alphaDry * -headCm, h.n), m);
}

// Piecewise linear lookup. The table must be in ascending order of its first column; outside its
// range the nearest end value holds. Where two rows share an x, that x itself yields the first
// row's value and anything just past it starts from the second, so a pair of equal rows describes
// a jump.
double Interpolate(const std::vector<std::pair<double, double>>& table, double x)
{
    if (table.empty())
        return 0;
    if (x <= table.front().first)
        return table.front().second;
    for (size_t i = 1; i < table.size(); ++i)
        if (x <= table[i].first) {
            const auto& a = table[i - 1];
            const auto& b = table[i];
            return b.first == a.first ? b.second : a.second + (x - a.first) * (b.second - a.second) / (b.first - a.first);
        }
    return table.back().second;
}

// Day of a dd-Mon in a year; 29 February falls on 1 March in common years.
TDateTime DayInYear(int year, int month, int day)
{
    TDateTime d = 0;
    // Any day the year lacks ends up here, not only 29 February, so callers have to pass a real
    // day and month.
    if (!TryEncodeDate(year, month, day, d))
        TryEncodeDate(year, 3, 1, d);
    return d;
}

TDateTime AddYears(TDateTime date, int years)
{
    // The shift to 1 March carries on when calls are chained: 29 Feb 2000 plus one year is 1 Mar
    // 2001, and further steps from there stay on 1 March.
    int y = 0, m = 0, d = 0;
    DecodeDate(date, y, m, d);
    return DayInYear(y + years, m, d);
}

// Names of the output variables as the output-control section spells them, in upper case.
struct VariableRow {
    const char* name;
    // depth: the value belongs to a layer; compound: it belongs to a compound; flux: it is one of
    // the FLM and FLV flows.
    bool depth, compound, flux;
};

// A name added here also needs a branch in Value or one of its three helpers. Without one the
// variable is accepted and simply reads 0.
const VariableRow kVariables[] = {
    {"AMAAPPCRP", false, true, false},  {"AMAAPPSOL", false, true, false},  {"AMACRP", false, true, false},
    {"AMADRA_1", false, true, false},   {"AMADRA_2", false, true, false},   {"AMADRA_3", false, true, false},
    {"AMADRA_4", false, true, false},   {"AMADRA_5", false, true, false},   {"AMADSPCRP", false, true, false},
    {"AMAEQLPRO", false, true, false},  {"AMAEQLTGT", false, true, false},  {"AMAEQLTIL", false, true, false},
    {"AMAERRMIC", false, true, false},  {"AMAFORPRO", false, true, false},  {"AMAHARCRP", false, true, false},
    {"AMANEQPRO", false, true, false},  {"AMANEQTGT", false, true, false},  {"AMANEQTIL", false, true, false},
    {"AMASYSPRO", false, true, false},  {"AMASYSTGT", false, true, false},  {"AMASYSTIL", false, true, false},
    {"AMATRAPRO", false, true, false},  {"AMAUPTPRO", false, true, false},  {"AMAWASCRP", false, true, false},
    {"AVOLIQERR", false, false, false}, {"AVOLIQSOL", false, false, false}, {"CONGAS", true, true, false},
    {"CONLIQ", true, true, false},      {"CONLIQDRA", false, true, false},  {"CONLIQDRA_1", false, true, false},
    {"CONLIQDRA_2", false, true, false}, {"CONLIQDRA_3", false, true, false}, {"CONLIQDRA_4", false, true, false},
    {"CONLIQDRA_5", false, true, false}, {"CONLIQLBO", false, true, false}, {"CONLIQSATAVG", false, true, false},
    {"CONSYS", true, true, false},      {"CONSYSEQL", true, true, false},   {"CONSYSNEQ", true, true, false},
    {"DELTIMQMI", false, false, false}, {"EPS", true, false, false},       {"FACCRPEVP", false, false, false},
    {"FLMDEPCRP", false, true, true},   {"FLMGAS", true, true, true},       {"FLMGASVOL", false, true, true},
    {"FLMLIQ", true, true, true},       {"FLMLIQINFSYS", false, true, true}, {"FLMLIQLBO", false, true, true},
    {"FLMSYS", true, true, true},       {"FLVLIQ", true, false, true},      {"FLVLIQDRA_1", false, false, true},
    {"FLVLIQDRA_2", false, false, true}, {"FLVLIQDRA_3", false, false, true}, {"FLVLIQDRA_4", false, false, true},
    {"FLVLIQDRA_5", false, false, true}, {"FLVLIQEVPINTIRR", false, false, true},
    {"FLVLIQEVPINTPRC", false, false, true}, {"FLVLIQEVPSOL", false, false, true},
    {"FLVLIQEVPSOLPOT", false, false, true}, {"FLVLIQGRW", false, false, true}, {"FLVLIQGRWSUR", false, false, true},
    {"FLVLIQINF", false, false, true},  {"FLVLIQIRR", false, false, true},  {"FLVLIQLBO", false, false, true},
    {"FLVLIQPRC", false, false, true},  {"FLVLIQTRP", false, false, true},  {"FLVLIQTRPPOT", false, false, true},
    {"FRACOVCRP", false, false, false}, {"GRWLEV", false, false, false},    {"LAI", false, false, false},
    {"PREHEA", true, false, false},     {"RSTAIRLAM", false, false, false}, {"STOCAP", false, false, false},
    {"TEM", true, false, false},        {"THETA", true, false, false},      {"VVRLIQDRA", true, false, false},
    {"VVRLIQUPT", true, false, false},  {"ZPND", false, false, false},      {"ZROOT", false, false, false},
};

} // namespace

VariableKind KindOfVariable(const String& name)
{
    // Only this lookup ignores case; Value compares names as given.
    const String upper = UpperCase(name);
    for (const auto& v : kVariables)
        if (upper == v.name)
            return {true, v.depth, v.compound, v.flux};
    return {};
}

// Splits a total content per volume of soil between water and Freundlich sorption and returns the
// concentration in the water. theta must be above zero, which Solve ensures. The two closed forms
// handle no sorption and a linear isotherm; other exponents need the bisection.
double SolveLiquidConcentration(double theta, double rho, double kd, double conLiqRef, double expFre, double total)
{
    if (total <= 0)
        return 0;
    // theta * c + rho / 1000 * kd * conLiqRef * (c / conLiqRef)^expFre = total   (g.m-3)
    const double a = rho / 1000 * kd;
    if (a <= 0)
        return total / theta;
    // With exponent 1, conLiqRef cancels out. For theta 0.3, rho 1300, kd 0.5 and total 1.9, a is
    // 0.65 and the concentration 1.9 / 0.95 = 2.
    if (std::fabs(expFre - 1) < 1e-12)
        return total / (theta + a);
    auto f = [&](double c) { return theta * c + a * conLiqRef * std::pow(c / conLiqRef, expFre) - total; };
    // The root lies in this bracket: at 0 the balance is -total, and at total / theta, where
    // everything would be dissolved, it is too high by the sorbed part. With theta 0.25, a 1,
    // conLiqRef 1, expFre 0.5 and total 1.25 the bracket is 0 to 5 and closes in on 1.
    double lo = 0, hi = total / theta;
    // The tolerance is relative to hi, so very small concentrations are solved as precisely as
    // large ones; the count of 200 makes sure the loop ends.
    for (int i = 0; i < 200 && hi - lo > 1e-12 * hi; ++i) {
        const double mid = (lo + hi) / 2;
        (f(mid) > 0 ? hi : lo) = mid;
    }
    return (lo + hi) / 2;
}

// Builds the layers from the surface down, each one starting where the previous one ends. Other
// methods rely on that order and on there being no gaps.
Simulation::Simulation(const RunDescription& r) : run(r)
{
    const size_t nc = run.compounds.size();
    double top = 0;
    for (size_t h = 0; h < run.horizons.size(); ++h) {
        const Horizon& hor = run.horizons[h];
        // A horizon with zero layers adds nothing and leaves top unchanged, so the next horizon
        // starts at the same depth.
        const double dz = hor.thickness / hor.layers;
        for (int k = 0; k < hor.layers; ++k) {
            Layer layer;
            layer.horizon = static_cast<int>(h);
            layer.top = top;
            layer.dz = dz;
            layer.bottom = top + dz;
            layer.z = top + dz / 2;
            // Field capacity is the moisture at -100 cm, wilting point that at -16000 cm.
            // HeldMoisture reads thetaFc together with top, bottom and dz, so these have to be
            // filled in before theta is.
            layer.thetaFc = VanGenuchtenTheta(hor, -100);
            layer.thetaWp = VanGenuchtenTheta(hor, -16000);
            // saturated below the initial groundwater level, at field capacity above it
            layer.theta = HeldMoisture(layer, hor.thetaSat, -r.zGrwLevSta / 100);
            layer.temperature = run.temLboSta;
            layer.eql.assign(nc, 0);
            layer.neq.assign(nc, 0);
            layer.massOut.assign(nc, 0);
            // initial contents of the substance (mg.kg-1 -> g.m-2)
            if (nc > 0) {
                // Only compound 0, the applied substance, starts with a content. For example 2
                // mg.kg-1 at 1400 kg.m-3 in a layer of 0.05 m is 2 * 1400 * 0.05 / 1000 = 0.14
                // g.m-2.
                layer.eql[0] = Interpolate(run.cntSysEql, layer.z) * hor.rho * dz / 1000;
                layer.neq[0] = Interpolate(run.cntSysNeq, layer.z) * hor.rho * dz / 1000;
            }
            // The reference that AVOLIQERR compares the later water content with.
            initialWater += layer.theta * dz;
            layers.push_back(layer);
            top = layer.bottom;
        }
    }
    // One entry per drainage level in the order of run.drainage, which need not be the order of
    // the level numbers; lookups by name therefore go through number.
    drained.assign(run.drainage.size(), 0);
    drainedMass.assign(run.drainage.size(), std::vector<double>(nc, 0));
    for (auto* v : {&canopy, &appliedSoil, &appliedCrop, &transformed, &formed, &uptake, &washed, &dissipated,
                    &harvested, &deposited, &leached, &sinkMass})
        v->assign(nc, 0);
    // cm to m with the sign kept: -150 becomes a level of -1.5, which corresponds to a depth of
    // 1.5.
    groundwater = run.zGrwLevSta / 100;
}

// Moisture a layer keeps when the water table lies at levelDepth (m, positive down). For a layer
// from 0.9 to 1.0 m with thetaFc 0.3 and thetaSat 0.4, a table at 0.975 wets a quarter of it and
// gives 0.325. GroundwaterDepth turns the same proportion back into 0.975, so the two must change
// together.
double HeldMoisture(const Layer& layer, double thetaSat, double levelDepth)
{
    if (layer.top >= levelDepth)
        return thetaSat;
    if (layer.bottom <= levelDepth)
        return layer.thetaFc;
    return layer.thetaFc + (thetaSat - layer.thetaFc) * (layer.bottom - levelDepth) / layer.dz;
}

double Simulation::ThetaSat(size_t i) const
{
    return run.horizons[layers[i].horizon].thetaSat;
}

// Index of the highest layer in the unbroken saturated block that rests on the bottom of the
// profile, or layers.size() when the bottom layer is not saturated. Saturated layers perched above
// a drier one do not count.
size_t Simulation::SaturatedZoneTop() const
{
    size_t g = layers.size();
    // The small margin keeps a full layer counted as full after rounding in the repeated additions
    // and subtractions of water.
    while (g > 0 && layers[g - 1].theta >= ThetaSat(g - 1) * (1 - 1e-9))
        --g;
    return g;
}

// Depth of the water table in m, read from the moisture alone. Without a saturated layer it is the
// bottom of the profile. Otherwise it is the top of the saturated block, raised into the layer
// above by the share of that layer's room between field capacity and saturation that is filled.
double Simulation::GroundwaterDepth() const
{
    const size_t g = SaturatedZoneTop();
    if (g == layers.size())
        return layers.empty() ? 0 : layers.back().bottom;
    double depth = layers[g].top;
    if (g > 0) {
        const Layer& l = layers[g - 1];
        const double span = ThetaSat(g - 1) - l.thetaFc;
        // A layer whose field capacity equals saturation would divide by zero. The clamp covers a
        // layer that evapotranspiration has dried to below field capacity.
        if (span > 0)
            depth -= std::clamp((l.theta - l.thetaFc) / span, 0.0, 1.0) * l.dz;
    }
    return depth;
}

// Removes up to amount (m) of groundwater and returns what was really removed, which is less when
// the layers run out. The callback gets the layer index and the share of each layer that gave
// water, so the caller can book the flow. Only layers whose top lies above aboveDepth take part.
double Simulation::TakeFromGroundwater(double amount, double aboveDepth, const std::function<void(size_t, double)>& taken)
{
    const size_t nl = layers.size();
    const size_t g = SaturatedZoneTop();
    if (g == nl || amount <= 0)
        return 0;
    // the water table falls: water goes first from the fringe above the saturated zone, then
    // from its top layer downwards, each layer down to field capacity
    double remaining = amount;
    // Starts in the partly filled layer just above the saturated block, if there is one.
    for (size_t j = g > 0 ? g - 1 : 0; j < nl && remaining > 0 && layers[j].top < aboveDepth; ++j) {
        Layer& l = layers[j];
        // Water above field capacity is what a layer can give: at theta 0.40 and thetaFc 0.30 a
        // layer of 0.1 m yields at most 0.01 m.
        const double a = std::min(remaining, std::max(0.0, (l.theta - l.thetaFc) * l.dz));
        if (a <= 0)
            continue;
        l.theta -= a / l.dz;
        remaining -= a;
        taken(j, a);
    }
    return amount - remaining;
}

// Flow through the bottom of the profile in m.d-1, positive downwards. LowerBoundary asks for it
// only under one of the three flux options; any other option gives 0.
double Simulation::BottomFluxDown(TDateTime date) const
{
    const double year = 2 * kPi / 365;
    // 1 January is day 1. The cosine peaks on the given day of the year, and as the period is 365
    // days, day 366 of a leap year repeats day 1.
    const int doy = static_cast<int>(date - DayInYear(YearOf(date), 1, 1)) + 1;
    // The input counts upwards and per year, hence the minus sign and the division: an average of
    // 0.365 m.a-1 without amplitude becomes -0.001 m.d-1.
    if (run.optLbo == "Flux")
        return -(run.flvLiqLboAvg + run.flvLiqLboAmp * std::cos(year * (doy - run.dayFlvLiqLboMax))) / 365;
    const double depth = GroundwaterDepth();
    if (run.optLbo == "Cauchy") {
        const double aquifer = run.heaAqfAvg + run.heaAqfAmp * std::cos(year * (doy - run.dayHeaAqfMax));
        // Water flows from the higher level to the lower one: a water table at -1.0 m over an
        // aquifer head of -1.5 m with a resistance of 100 d loses 0.005 m a day. A higher aquifer
        // head turns the sign and feeds the profile. rstAqt must not be zero.
        return (-depth - aquifer) / run.rstAqt;
    }
    // For a positive coefficient this is upward flow at any depth; a negative exponent lets it
    // fade as the water table sinks.
    if (run.optLbo == "FncGrwLev")
        return -run.cofFncGrwLev * std::exp(run.expFncGrwLev * depth);
    return 0;
}

// A depth exactly on an interface belongs to the upper layer, and one beyond the profile to the
// last layer. Without layers the result is -1, so a caller must check before using it as an index.
int Simulation::LayerAtDepth(double z) const
{
    for (size_t i = 0; i < layers.size(); ++i)
        if (z <= layers[i].bottom + 1e-9)
            return static_cast<int>(i);
    return static_cast<int>(layers.size()) - 1;
}

// Head in cm from moisture on the drying curve. Continuing the example of VanGenuchtenTheta, theta
// 0.229 gives a relative saturation of 0.447; its power -2 is 5, and -sqrt(5 - 1) / 0.02 is -100.
double Simulation::PressureHead(const Layer& layer) const
{
    const Horizon& h = run.horizons[layer.horizon];
    const double se = (layer.theta - h.thetaRes) / (h.thetaSat - h.thetaRes);
    if (se >= 1)
        return 0;
    // Close to the residual moisture the power would grow without bound, so a very dry fixed head
    // stands in.
    if (se <= 1e-9)
        return -1e7;
    const double m = 1 - 1 / h.n;
    return -std::pow(std::pow(se, -1 / m) - 1, 1 / h.n) / h.alphaDry;
}

// Sorption coefficient of a compound in a layer, scaled by the factor of its horizon. An unlisted
// sorption type means no sorption, and a missing horizon factor counts as 1.
double Simulation::Kd(const Layer& layer, int compound) const
{
    const Compound& c = run.compounds[compound];
    const Horizon& h = run.horizons[layer.horizon];
    double kd = 0;
    if (c.sorption == "PH-INDEPENDENT") {
        kd = c.komEql * h.cntOm;
    } else if (c.sorption == "PH-DEPENDENT") {
        // x is the ratio of the base form to the acid form, and the coefficient is the average
        // weighted by it. At pH 6, pKa 5 and no correction x is 10; with komAcid 100 and komBase
        // 10 this gives (100 + 100) / 11 = 18.2 before the organic matter content.
        const double x = std::pow(10.0, h.pH - c.pHCorrection - c.pKa);
        kd = (c.komAcid + c.komBase * x) / (1 + x) * h.cntOm;
    } else if (c.sorption == "USERDEFINED") {
        kd = c.kSorEql;
    }
    const double factor = static_cast<size_t>(layer.horizon) < c.facZSor.size() ? c.facZSor[layer.horizon] : 1;
    return kd * factor;
}

double Simulation::Solve(const Layer& layer, int compound, double total) const
{
    const Compound& c = run.compounds[compound];
    // The floor on theta keeps the division in SolveLiquidConcentration finite for a layer that is
    // practically dry.
    return SolveLiquidConcentration(std::max(layer.theta, 1e-6), run.horizons[layer.horizon].rho, Kd(layer, compound),
                                    c.conLiqRef, c.expFre, total);
}

// Only the equilibrium mass shares in this concentration; mass in neq has to return through
// TransformSolutes first. Sinks have no concentration.
double Simulation::LiquidConcentration(const Layer& layer, int compound) const
{
    if (run.compounds[compound].sink)
        return 0;
    return Solve(layer, compound, layer.eql[compound] / layer.dz);
}

double Simulation::GasConcentration(const Layer& layer, int compound) const
{
    const Compound& c = run.compounds[compound];
    if (c.sink || c.slbWat <= 0)
        return 0;
    // Ratio of gas to liquid concentration from vapour pressure over solubility. It is
    // dimensionless with preVap in Pa, molMas in g.mol-1 and slbWat in g.m-3; a solubility of zero
    // is caught above because it divides here.
    const double henry = c.preVap * c.molMas / (c.slbWat * kGasConstant * (layer.temperature + kKelvin));
    return henry * LiquidConcentration(layer, compound);
}

double Simulation::SystemContent(const Layer& layer, int compound, bool eql, bool neq) const
{
    const double mass = (eql ? layer.eql[compound] : 0) + (neq ? layer.neq[compound] : 0);
    return mass * 1000 / (run.horizons[layer.horizon].rho * layer.dz);
}

// Index of the crop standing on the date, or -1, in which case stage is left alone. Emergence and
// harvest day both count as standing, and where seasons overlap the first crop in the list wins.
int Simulation::ActiveCrop(TDateTime date, double& stage) const
{
    const int year = YearOf(date);
    const int firstYear = YearOf(run.start);
    for (size_t i = 0; i < run.crops.size(); ++i) {
        const Crop& crop = run.crops[i];
        // The previous year is tried as well because a season may run past New Year: a crop
        // emerging on 15 October 2000 is found on 1 March 2001 through y = 2000.
        for (int y = year - 1; y <= year; ++y) {
            // Without repetition only the season that emerges in the first year of the run exists.
            if (!run.repeatCrops && y != firstYear)
                continue;
            const TDateTime emergence = DayInYear(y, crop.emgMonth, crop.emgDay);
            TDateTime harvest = DayInYear(y, crop.harMonth, crop.harDay);
            // A harvest not later than emergence belongs to the next year. This also keeps the
            // season length below from being zero.
            if (harvest <= emergence)
                harvest = DayInYear(y + 1, crop.harMonth, crop.harDay);
            if (date >= emergence && date <= harvest) {
                // Runs linearly in time from 0 at emergence to 2 at harvest, so halfway through
                // the season the stage is 1. CropStage tables are looked up on this scale.
                stage = 2 * (date - emergence) / (harvest - emergence);
                return static_cast<int>(i);
            }
        }
    }
    return -1;
}

bool Simulation::InIrrigationPeriod(const Crop& crop, TDateTime date) const
{
    if (!crop.irrigationPeriod)
        return false;
    const int year = YearOf(date);
    const TDateTime from = DayInYear(year, crop.irrFromMonth, crop.irrFromDay);
    const TDateTime to = DayInYear(year, crop.irrToMonth, crop.irrToDay);
    // A period that starts later in the year than it ends spans New Year, so 1 November to 28
    // February holds for dates after the start or before the end.
    return from <= to ? date >= from && date <= to : date >= from || date <= to;
}

// Adds mass (g.m-2) to the equilibrium part: all of it in the layer at the depth, or spread over
// the layers down to it in proportion to thickness. The deepest layer reached takes part as a
// whole, so with layers of 0.05 m a depth of 0.12 spreads over three layers, a third each.
void Simulation::AddToDepth(int compound, double mass, double depth, bool spread)
{
    if (layers.empty() || mass <= 0)
        return;
    if (!spread) {
        layers[LayerAtDepth(depth)].eql[compound] += mass;
        return;
    }
    const int last = LayerAtDepth(std::max(depth, 1e-9));
    double thickness = 0;
    for (int i = 0; i <= last; ++i)
        thickness += layers[i].dz;
    for (int i = 0; i <= last; ++i)
        layers[i].eql[compound] += mass * layers[i].dz / thickness;
}

// Divides a dosage between canopy and soil. It depends on the fracCov that GrowCrop set for the
// same day, and books to compound 0, so the run needs at least one compound.
void Simulation::Apply(const Application& app, double dosage)
{
    const double mass = dosage / 10; // kg.ha-1 -> g.m-2
    // With 1 kg.ha-1 and a cover of 0.4 under AppCrpLAI, 0.04 g.m-2 stays on the crop and 0.06
    // reaches the soil. Types that match neither branch put everything on the soil.
    double toCrop = 0;
    if (app.type == "AppCrpLAI")
        toCrop = fracCov;
    else if (app.type == "AppCrpUsr")
        toCrop = std::clamp(app.parameter, 0.0, 1.0);
    canopy[0] += mass * toCrop;
    appliedCrop[0] += mass * toCrop;
    const double soil = mass * (1 - toCrop);
    appliedSoil[0] += soil;
    // What parameter means depends on the type: a fraction for AppCrpUsr, a depth in m for these
    // two. Every other type puts its soil part in the top layer.
    if (app.type == "AppSolInj")
        AddToDepth(0, soil, app.parameter, false);
    else if (app.type == "AppSolTil")
        AddToDepth(0, soil, app.parameter, true);
    else
        AddToDepth(0, soil, 0, false);
}

// Adds the day's irrigation in m to amount. Dated gifts from the scheme always count; the
// automatic types also need a standing crop and an open irrigation period. It sees the moisture
// before the day's rain, since Percolate runs later, and it needs at least one layer.
void Simulation::Irrigate(int index, TDateTime date, int crop, double& amount)
{
    const String type = UpperCase(run.optIrr);
    for (const auto& i : run.irrigation)
        if (i.date == date)
            amount += i.value / 1000;
    if (crop < 0 || (type != "SPRINKLER_AUTO" && type != "SURFACE_AUTO" && type != "SPRINKLER_WEEKLY"))
        return;
    const Crop& c = run.crops[crop];
    if (!InIrrigationPeriod(c, date))
        return;
    // Water needed to bring the root zone back to field capacity. The minimum of 0.05 m keeps the
    // deficit meaningful for a crop that has hardly any roots yet.
    double deficit = 0;
    for (const auto& layer : layers)
        if (layer.top < std::max(zRoot, 0.05))
            deficit += std::max(0.0, (layer.thetaFc - layer.theta) * layer.dz);
    bool due = false;
    if (type == "SPRINKLER_WEEKLY") {
        // index counts days from the start of the run, so the first day qualifies and then each
        // seventh after it.
        due = index % 7 == 0;
    } else {
        const Layer& sensor = layers[LayerAtDepth(std::fabs(c.zTensiometer))];
        due = PressureHead(sensor) < c.preHeaIrrSta;
    }
    // irgThreshold is the smallest gift in mm: a deficit of 0.012 m with a threshold of 15 gives
    // 0.015 m, and whatever exceeds the storage percolates. Without a deficit nothing is given,
    // even when the head asks for it.
    if (due && deficit > 0)
        amount += std::max(deficit, c.irgThreshold / 1000);
}

// Sets the crop state for the day and returns the crop's index or -1. It has to run before events,
// irrigation and evapotranspiration, which read lai, facCrp, zRoot and fracCov.
int Simulation::GrowCrop(TDateTime date)
{
    double stage = 0;
    const int crop = ActiveCrop(date, stage);
    lai = facCrp = zRoot = fracCov = 0;
    if (crop >= 0) {
        const Crop& c = run.crops[crop];
        std::vector<std::pair<double, double>> t;
        // Builds a stage table for one member of CropStage and reads it at today's stage. The
        // stages have to be in ascending order for Interpolate.
        auto interpolate = [&](auto member) {
            t.clear();
            for (const auto& s : c.stages)
                t.push_back({s.stage, s.*member});
            return Interpolate(t, stage);
        };
        lai = interpolate(&CropStage::lai);
        // Without stages Interpolate would return 0 and stop evapotranspiration altogether; 1
        // leaves it unchanged.
        facCrp = c.stages.empty() ? 1 : interpolate(&CropStage::facCrp);
        zRoot = std::fabs(interpolate(&CropStage::zRoot));
        // Light interception by the leaves: an extinction coefficient of 0.6 and a leaf area index
        // of 3 cover 1 - exp(-1.8) = 0.83 of the soil.
        fracCov = 1 - std::exp(-c.cofExtDif * lai);
    }
    if (crop < 0) {
        // The harvest day still has a crop, so what is left on the canopy is booked as harvested
        // on the first day without one.
        for (size_t k = 0; k < run.compounds.size(); ++k) {
            harvested[k] += canopy[k];
            canopy[k] = 0;
        }
    }
    return crop;
}

// Sets groundwater from the boundary table and tells whether it did. When it returns false, Step
// derives the level from the moisture instead.
bool Simulation::PrescribeGroundwater(TDateTime date)
{
    // a prescribed groundwater level: from the levels, or from the pressure head at the bottom
    const bool prescribedLevel = (run.optLbo == "GrwLev" || run.optLbo == "Dirichlet") && !run.boundary.empty() &&
                                 !layers.empty();
    if (prescribedLevel) {
        std::vector<std::pair<double, double>> t;
        // Dates serve as x, so levels run linearly between the given dates and stay constant
        // before the first and after the last. The rows must be in date order.
        for (const auto& b : run.boundary)
            t.push_back({b.date, b.value / 100});
        groundwater = Interpolate(t, date);
        // A head at the bottom becomes a level by assuming water at rest: 50 cm of pressure at 2 m
        // depth puts the water table at 0.5 - 2 = -1.5 m.
        if (run.optLbo == "Dirichlet")
            groundwater -= layers.back().bottom;
    }
    return prescribedLevel;
}

// Tells whether an application falls on the date. Absolute ones compare dates, stepping on by
// repeatYears if that is set; relative ones are worked out from the emergence or harvest of their
// crop.
bool Simulation::ApplicationDue(const Application& app, TDateTime date) const
{
    if (!app.relative) {
        bool due = false;
        if (run.repeatYears > 0) {
            for (TDateTime d = app.date; d <= date; d = AddYears(d, run.repeatYears))
                due = due || d == date;
        } else {
            due = app.date == date;
        }
        return due;
    }
    // cropSeq counts from 1; a number without a crop is never due.
    if (app.cropSeq < 1 || static_cast<size_t>(app.cropSeq) > run.crops.size())
        return false;
    const int year = YearOf(date);
    const int firstYear = YearOf(run.start);
    const Crop& c = run.crops[app.cropSeq - 1];
    bool due = false;
    // An offset can move an event across New Year. Emergence on 5 January 2001 with offset -10
    // falls on 26 December 2000, which is found only by looking at the following year; a harvest
    // in the year after emergence needs the previous one.
    for (int y = year - 1; y <= year + 1 && !due; ++y) {
        // What counts is the year in which the crop emerges, not the year of the application
        // itself.
        if (run.repeatYears > 0 ? (y - firstYear) % run.repeatYears != 0 : y != firstYear)
            continue;
        const TDateTime emergence = DayInYear(y, c.emgMonth, c.emgDay);
        TDateTime event = app.atHarvest ? DayInYear(y, c.harMonth, c.harDay) : emergence;
        // The same rule as in ActiveCrop, so both place the harvest of a season on the same day.
        if (app.atHarvest && event <= emergence)
            event = DayInYear(y + 1, c.harMonth, c.harDay);
        due = event + app.offset == date;
    }
    return due;
}

// Tillage comes last, so it also mixes in what was applied or deposited on the same day. Compound
// 0 must exist, which Step checks before calling.
void Simulation::ApplyDueEvents(TDateTime date)
{
    // applications, depositions, tillage
    for (const auto& app : run.applications)
        if (ApplicationDue(app, date))
            Apply(app, app.dosage);
    for (const auto& d : run.depositions)
        if (d.date == date) {
            // Deposition goes to the top layer whether or not a crop covers it. Each row gives the
            // amount of its own date only; nothing is interpolated between rows.
            AddToDepth(0, d.value / 10, 0, false);
            deposited[0] += d.value / 10;
        }
    for (const auto& t : run.tillages)
        if (t.date == date)
            Till(t.value);
}

void Simulation::Till(double depth)
{
    // mixes every compound evenly over the layers down to the tillage depth
    const int last = LayerAtDepth(std::max(depth, 1e-9));
    for (size_t k = 0; k < run.compounds.size(); ++k) {
        double eql = 0, neq = 0, thickness = 0;
        for (int i = 0; i <= last; ++i) {
            eql += layers[i].eql[k];
            neq += layers[i].neq[k];
            thickness += layers[i].dz;
        }
        // Each layer gets mass by thickness, so the total is kept: 0.4 g.m-2 in a layer of 0.05 m
        // over an empty one of 0.15 m becomes 0.1 and 0.3. The two sorption parts are mixed
        // separately, and water is not mixed.
        for (int i = 0; i <= last; ++i) {
            layers[i].eql[k] = eql * layers[i].dz / thickness;
            layers[i].neq[k] = neq * layers[i].dz / thickness;
        }
    }
}

void Simulation::WashCanopy(double input)
{
    // wash-off and dissipation on the canopy
    for (size_t k = 0; k < run.compounds.size(); ++k) {
        const Compound& c = run.compounds[k];
        if (canopy[k] <= 0)
            continue;
        // Wash-off is exponential in the depth of water, in m, so facWasCrp is per m: with 100 and
        // 10 mm of water, 1 - exp(-1) = 63 % comes off. The washed mass reaches the top layer
        // before the day's transport and can move on the same day.
        const double wash = canopy[k] * (1 - std::exp(-c.facWasCrp * input));
        canopy[k] -= wash;
        washed[k] += wash;
        if (!layers.empty())
            layers[0].eql[k] += wash;
        // Works on what the wash-off left. A half-life of zero switches dissipation off.
        if (c.dt50DspCrp > 0) {
            const double loss = canopy[k] * (1 - std::exp(-kLn2 / c.dt50DspCrp));
            canopy[k] -= loss;
            dissipated[k] += loss;
        }
    }
}

void Simulation::Percolate(double input, bool fluxBoundary, const std::vector<double>& hold, DayFlows& flows)
{
    const size_t nl = layers.size();
    // infiltration and percolation of what a layer does not hold. What a layer can pass down in
    // a day is bounded by its conductivity and by what the layers below can take (fill up to
    // saturation and pass on), so that no layer below the top ends above saturation. Under a
    // flux boundary the bottom passes nothing by percolation: the water table builds up and
    // the boundary flux alone takes water out.
    std::vector<double> passable(nl, 0);
    // Goes from the bottom up because what a layer can pass depends on what the next one can pass.
    // With 0.01 m of room below and 0.002 m passing on from there, a layer can release 0.012 m
    // unless its kSat is lower.
    for (size_t i = nl; i-- > 0;) {
        const double below = i + 1 < nl ? std::max(0.0, (ThetaSat(i + 1) - layers[i + 1].theta) * layers[i + 1].dz) +
                                              passable[i + 1]
                                        : fluxBoundary ? 0.0 : std::numeric_limits<double>::infinity();
        passable[i] = std::min(run.horizons[layers[i].horizon].kSat, below);
    }
    // All the water enters the top layer first, even above saturation; the last loop corrects
    // that.
    layers[0].theta += input / layers[0].dz;
    infiltration += input;
    for (size_t i = 0; i < nl; ++i) {
        Layer& l = layers[i];
        // hold is the moisture the layer keeps today. The flow is counted through the bottom of
        // the layer, positive downwards.
        const double move = std::min(std::max(0.0, (l.theta - hold[i]) * l.dz), passable[i]);
        if (i + 1 < nl)
            layers[i + 1].theta += move / layers[i + 1].dz;
        l.theta -= move / l.dz;
        flows.flow[i] += move;
    }
    // water above saturation goes back up layer by layer; what the top layer cannot hold runs off
    for (size_t i = nl; i-- > 0;) {
        Layer& l = layers[i];
        const double surplus = (l.theta - ThetaSat(i)) * l.dz;
        if (surplus <= 0)
            continue;
        // Water pushed back up lowers the downward flow through the bottom of the layer above, so
        // flow stays a net amount and can become negative.
        l.theta -= surplus / l.dz;
        if (i > 0) {
            layers[i - 1].theta += surplus / layers[i - 1].dz;
            flows.flow[i - 1] -= surplus;
        } else {
            // The full input was booked as infiltration above; taking the runoff off again leaves
            // only what stayed in the soil, which the water balance in Value relies on.
            infiltration -= surplus;
            runoff += surplus;
        }
    }
}

void Simulation::LowerBoundary(TDateTime date, bool prescribedLevel, bool fluxBoundary,
                               const std::vector<double>& hold, DayFlows& flows)
{
    // Runs after Percolate, so it sees the moisture left by the day's percolation. With free
    // drainage neither branch applies, since Percolate has already let the water out.
    const size_t nl = layers.size();
    // water passing down through the bottom of layers j..nl-1 (negative: coming up from below)
    auto throughBottom = [&](size_t j, double amount) {
        // Water entering or leaving layer j from below crosses the bottom of each layer from j
        // down, so all of those flows change.
        for (size_t i = j; i < nl; ++i)
            flows.flow[i] += amount;
    };
    if (prescribedLevel) {
        // the groundwater comes up from below to the prescribed level
        for (size_t i = 0; i < nl; ++i) {
            const double a = (hold[i] - layers[i].theta) * layers[i].dz;
            // A hold above field capacity marks the layers the water table reaches; drier layers
            // above it are not filled. A falling level needs nothing here, because Percolate has
            // already drained towards hold.
            if (hold[i] > layers[i].thetaFc && a > 0) {
                layers[i].theta = hold[i];
                throughBottom(i, -a);
            }
        }
    } else if (fluxBoundary) {
        const double down = BottomFluxDown(date);
        // TakeFromGroundwater may deliver less than the boundary asks for when there is little
        // groundwater, and only the water really taken is booked.
        if (down > 0) {
            TakeFromGroundwater(down, std::numeric_limits<double>::infinity(),
                                [&](size_t j, double a) { throughBottom(j, a); });
        } else {
            // seepage from below fills the profile from its bottom; a full profile takes no more
            double remaining = -down;
            // A layer is filled to saturation before the one above it gets any, so the water table
            // rises as a closed block.
            for (size_t i = nl; i-- > 0 && remaining > 0;) {
                Layer& l = layers[i];
                const double a = std::min(remaining, std::max(0.0, (ThetaSat(i) - l.theta) * l.dz));
                l.theta += a / l.dz;
                remaining -= a;
                throughBottom(i, -a);
            }
        }
    }
}

void Simulation::Drain(DayFlows& flows)
{
    // drains below the water table take (drain depth - water table depth) / drainage resistance a
    // day from the groundwater above them
    for (size_t d = 0; d < run.drainage.size(); ++d) {
        const DrainageLevel& level = run.drainage[d];
        const double zDra = std::fabs(level.zDra);
        // Without a saturated layer no further drainage level can find water either.
        if (SaturatedZoneTop() == layers.size())
            break;
        // Worked out afresh for each level, as the previous one may have lowered the water table.
        // A drain at 0.8 m under a table at 0.5 m with a resistance of 100 d takes 0.003 m, and
        // only from layers starting above the drain.
        const double head = zDra - GroundwaterDepth();
        if (head <= 0)
            continue;
        drained[d] += TakeFromGroundwater(head / level.rstDra, zDra, [&](size_t j, double a) {
            flows.drain[j] += a;
            flows.drainLevel[j] = static_cast<int>(d);
        });
    }
}

void Simulation::Evapotranspire(double ep, double tp, DayFlows& flows)
{
    // soil evaporation from the top layer, transpiration from the root zone
    {
        Layer& l = layers[0];
        // At most half of the water above residual moisture can evaporate in a day: theta 0.25,
        // thetaRes 0.05 and 0.05 m of soil allow 0.005 m.
        const double ea = std::min(ep, std::max(0.0, (l.theta - run.horizons[l.horizon].thetaRes) * l.dz * 0.5));
        l.theta -= ea / l.dz;
        evaporation += ea;
    }
    if (tp > 0) {
        const size_t nl = layers.size();
        // Two passes over the root zone: the first adds up the water above wilting point, the
        // second divides the uptake by each layer's part in it. Layers holding 6 and 2 mm supply a
        // demand of 4 mm with 3 and 1. As ta never exceeds the sum, no layer is drawn below
        // wilting point.
        double available = 0;
        for (size_t i = 0; i < nl && layers[i].top < zRoot; ++i)
            available += std::max(0.0, (layers[i].theta - layers[i].thetaWp) * layers[i].dz);
        const double ta = std::min(tp, available);
        for (size_t i = 0; i < nl && layers[i].top < zRoot && available > 0; ++i) {
            const double share = std::max(0.0, (layers[i].theta - layers[i].thetaWp) * layers[i].dz) / available;
            flows.extract[i] = ta * share;
            layers[i].theta -= flows.extract[i] / layers[i].dz;
        }
        transpiration += ta;
    }
}

void Simulation::HeatSoil(const MeteoDay& day)
{
    // temperature: damped from the air downwards, held at the boundary temperature below
    double above = (day.tmin + day.tmax) / 2;
    // Works downwards, each layer following the temperature just computed for the one above. With
    // 15 C above, a layer at 10 C and 0.5 m deep, and a boundary of 10 C, the change is 0.3 * 5 *
    // 0.368 = 0.55 C. TransformSolutes uses the result the same day.
    for (auto& layer : layers) {
        const double weight = std::exp(-layer.z / 0.5);
        layer.temperature += 0.3 * (above - layer.temperature) * weight + 0.02 * (run.temLboSta - layer.temperature);
        above = layer.temperature;
    }
}

// Needs the completed flows of the day, and layers that already hold the moisture left after them.
void Simulation::TransportSolutes(const DayFlows& flows)
{
    // transport with the water, bottom layer first so that mass moves one layer a day
    const size_t nl = layers.size();
    for (size_t k = 0; k < run.compounds.size(); ++k) {
        if (run.compounds[k].sink)
            continue;
        for (size_t ii = nl; ii-- > 0;) {
            Layer& l = layers[ii];
            if (l.eql[k] <= 0)
                continue;
            const double c = LiquidConcentration(l, static_cast<int>(k));
            // Only net downward flow carries mass; under a negative flow nothing moves between
            // layers. Metres of water times g.m-3 gives g.m-2.
            double out = std::max(0.0, flows.flow[ii]) * c;
            double toDrain = flows.drain[ii] * c;
            double up = flows.extract[ii] * c * run.compounds[k].facUpt;
            const double total = out + toDrain + up;
            // The concentration is that at one moment, so a large flow could ask for more than is
            // there. All three outlets then shrink alike: 0.010 g.m-2 against a demand of 0.016
            // scales them by 0.625 and empties the layer without going negative.
            if (total > l.eql[k]) {
                const double f = l.eql[k] / total;
                out *= f;
                toDrain *= f;
                up *= f;
            }
            l.eql[k] -= out + toDrain + up;
            l.massOut[k] += out;
            uptake[k] += up;
            if (flows.drainLevel[ii] >= 0)
                drainedMass[flows.drainLevel[ii]][k] += toDrain;
            if (ii + 1 < nl)
                layers[ii + 1].eql[k] += out;
            else
                leached[k] += out;
        }
    }
}

void Simulation::TransformSolutes()
{
    // transformation and formation of daughters, non-equilibrium exchange
    const size_t nc = run.compounds.size();
    // The losses of all compounds are found before any daughter is added, so what forms today
    // starts to transform tomorrow and the order of the compounds does not matter.
    std::vector<double> lost(nc);
    for (auto& l : layers) {
        for (size_t k = 0; k < nc; ++k) {
            lost[k] = 0;
            const Compound& c = run.compounds[k];
            if (c.sink || l.eql[k] <= 0)
                continue;
            // Arrhenius correction, molEntTra in kJ.mol-1. It is 1 at the reference temperature;
            // 54 kJ.mol-1 with a reference of 20 C gives about 0.46 at 10 C.
            const double fT = std::exp(c.molEntTra * 1000 / kGasConstant *
                                       (1 / (c.temRefTra + kKelvin) - 1 / (l.temperature + kKelvin)));
            // Drier than field capacity slows transformation; wetter does not speed it up.
            const double fTheta = std::min(1.0, std::pow(std::max(l.theta, 1e-6) / l.thetaFc, c.expLiqTra));
            const double fZ = static_cast<size_t>(l.horizon) < c.facZTra.size() ? c.facZTra[l.horizon] : 1;
            // Rate per day, so dt50 is in days and has to be above zero. With 10 d and all factors
            // 1, the day's loss is 1 - exp(-0.0693), or 6.7 %.
            const double rate = kLn2 / c.dt50 * fT * fTheta * fZ;
            lost[k] = l.eql[k] * (1 - std::exp(-rate));
        }
        for (size_t k = 0; k < nc; ++k) {
            l.eql[k] -= lost[k];
            transformed[k] += lost[k];
        }
        for (const auto& t : run.transformations) {
            // Fractions are molar, so the mass is converted: 0.3 g.m-2 lost from a parent of 300
            // g.mol-1 with fraction 0.5 to a daughter of 200 forms 0.3 * 0.5 * 200 / 300 = 0.1.
            const double mass = lost[t.from] * t.fraction * run.compounds[t.to].molMas /
                                std::max(run.compounds[t.from].molMas, 1e-9);
            // Mass formed into a sink is only booked: it enters no layer and does not count as
            // formed.
            if (run.compounds[t.to].sink) {
                sinkMass[t.to] += mass;
                continue;
            }
            l.eql[t.to] += mass;
            formed[t.to] += mass;
        }
        for (size_t k = 0; k < nc; ++k) {
            const Compound& c = run.compounds[k];
            if (c.sink || c.cofDesRat <= 0)
                continue;
            const double cl = LiquidConcentration(l, static_cast<int>(k));
            const double sorbed = std::max(0.0, l.eql[k] - l.theta * cl * l.dz);
            // neq moves towards facSorNeqEql times the mass sorbed at equilibrium, closing a part
            // 1 - exp(-cofDesRat) of the gap each day. A negative value means desorption back to
            // the equilibrium part.
            const double exchange = (1 - std::exp(-c.cofDesRat)) * (c.facSorNeqEql * sorbed - l.neq[k]);
            // Neither part can give more than it holds, so both stay at zero or above.
            const double moved = std::clamp(exchange, -l.neq[k], l.eql[k]);
            l.eql[k] -= moved;
            l.neq[k] += moved;
        }
    }
}

// One day: the crop, the lower boundary's level, the events of the day, water in, on the canopy,
// through the profile and out, the soil temperature, then the compounds' transport and
// transformation.
void Simulation::Step(int index)
{
    // index is the position in run.meteo and also the day count used for weekly irrigation.
    const MeteoDay& day = run.meteo[index];
    const TDateTime date = day.date;
    const size_t nl = layers.size();

    const int crop = GrowCrop(date);
    const bool prescribedLevel = PrescribeGroundwater(date);
    if (!run.compounds.empty())
        ApplyDueEvents(date);

    // water in
    const double rain = std::max(0.0, day.rain * run.facPrc / 1000);
    double irr = 0;
    if (!layers.empty())
        Irrigate(index, date, crop, irr);
    precipitation += rain;
    irrigation += irr;
    const double input = rain + irr;
    // Comes before the return below, so the canopy balance is kept even for a run without soil
    // layers.
    WashCanopy(input);
    if (layers.empty())
        return;

    // potential evapotranspiration
    double etref = day.etref;
    // Any setting other than INPUT estimates reference evapotranspiration from radiation and
    // temperature. With rad in kJ.m-2, 20000 at 15 C gives a ratio of 0.625 and 0.65 * 0.625 * 20
    // / 2.45 = 3.3 mm.
    if (UpperCase(run.optEvp) != "INPUT") {
        const double tav = (day.tmin + day.tmax) / 2;
        const double ratio = std::clamp(0.4 + 0.015 * tav, 0.3, 0.9);
        etref = std::max(0.0, 0.65 * ratio * day.rad / 1000 / 2.45);
    }
    // GrowCrop leaves facCrp at 0 without a crop, so bare soil has to take 1 here.
    const double etp = std::max(0.0, etref) * run.facEvp / 1000 * (crop >= 0 ? facCrp : 1);
    // The cover divides the demand: 4 mm at a cover of 0.8 makes 3.2 mm of potential transpiration
    // and leaves 0.8 mm for the soil.
    const double tp = etp * fracCov;
    const double ep = (etp - tp) * run.facEvpSol;
    evaporationPot += ep;
    transpirationPot += tp;

    // Each layer holds water up to field capacity; below a prescribed groundwater level it holds
    // saturation (the partly saturated layer in proportion), so percolating water passes through
    // the groundwater instead of churning it.
    const bool fluxBoundary = run.optLbo == "Flux" || run.optLbo == "Cauchy" || run.optLbo == "FncGrwLev";
    std::vector<double> hold(nl);
    for (size_t i = 0; i < nl; ++i)
        hold[i] = prescribedLevel ? HeldMoisture(layers[i], ThetaSat(i), -groundwater) : layers[i].thetaFc;
    DayFlows flows(nl);
    Percolate(input, fluxBoundary, hold, flows);
    LowerBoundary(date, prescribedLevel, fluxBoundary, hold, flows);
    Drain(flows);
    // Read before Evapotranspire, which can take a layer just below saturation, so that
    // SaturatedZoneTop would no longer count it.
    if (!prescribedLevel)
        groundwater = -GroundwaterDepth();
    Evapotranspire(ep, tp, flows);
    bottomFlow += flows.flow[nl - 1];
    for (size_t i = 0; i < nl; ++i) {
        // flowOut adds up over the run, while the two rates below are replaced each day.
        layers[i].flowOut += flows.flow[i];
        layers[i].drainRate = flows.drain[i] / layers[i].dz;
        layers[i].uptakeRate = flows.extract[i] / layers[i].dz;
    }
    HeatSoil(day);

    if (run.compounds.empty())
        return;
    // Transport goes first, so mass leaches before the day's transformation reduces it.
    TransportSolutes(flows);
    TransformSolutes();
}

namespace {
// the level of a drainage variable named "..._<level>"
int SimulationDrainLevel(const String& name) { return name.back() - '1'; }
} // namespace

// the amounts (AMA...), kg.m-2
std::optional<double> Simulation::AmountValue(const String& name, int k) const
{
    // Counts a layer whole when its top lies above the given depth: for a depth of 1 m a layer
    // starting at 1.0 is left out. Passing profile + 1 takes in the entire column.
    auto sumLayers = [&](double below, bool eql, bool neq) {
        double sum = 0;
        for (const auto& l : layers)
            if (l.top < below - 1e-9)
                sum += (eql ? l.eql[k] : 0) + (neq ? l.neq[k] : 0);
        return sum / 1000; // g.m-2 -> kg.m-2
    };
    const double profile = layers.empty() ? 0 : layers.back().bottom;
    if (name == "AMAAPPCRP") return appliedCrop[k] / 1000;
    if (name == "AMAAPPSOL") return appliedSoil[k] / 1000;
    if (name == "AMACRP") return canopy[k] / 1000;
    if (name.rfind("AMADRA_", 0) == 0) {
        // The level in the name is matched with the number of the drainage level, not with its
        // position; a level that is not there reads 0.
        const int d = SimulationDrainLevel(name);
        for (size_t i = 0; i < run.drainage.size(); ++i)
            if (run.drainage[i].number == d + 1)
                return drainedMass[i][k] / 1000;
        return 0;
    }
    if (name == "AMADSPCRP") return dissipated[k] / 1000;
    if (name == "AMAEQLPRO") return sumLayers(profile + 1, true, false);
    if (name == "AMAEQLTGT") return sumLayers(run.zTgt, true, false);
    if (name == "AMAEQLTIL") return sumLayers(run.zTil, true, false);
    if (name == "AMAERRMIC") return 0;
    if (name == "AMAFORPRO") return formed[k] / 1000;
    if (name == "AMAHARCRP") return harvested[k] / 1000;
    if (name == "AMANEQPRO") return sumLayers(profile + 1, false, true);
    if (name == "AMANEQTGT") return sumLayers(run.zTgt, false, true);
    if (name == "AMANEQTIL") return sumLayers(run.zTil, false, true);
    if (name == "AMASYSPRO") return sumLayers(profile + 1, true, true);
    if (name == "AMASYSTGT") return sumLayers(run.zTgt, true, true);
    if (name == "AMASYSTIL") return sumLayers(run.zTil, true, true);
    if (name == "AMATRAPRO") return transformed[k] / 1000;
    if (name == "AMAUPTPRO") return uptake[k] / 1000;
    if (name == "AMAWASCRP") return washed[k] / 1000;
    // An empty result, unlike 0, tells Value to try the next group of names.
    return std::nullopt;
}

// the concentrations and contents (CON...)
std::optional<double> Simulation::ConcentrationValue(const String& name, int k, const Layer* layer) const
{
    const Layer* bottom = layers.empty() ? nullptr : &layers.back();
    if (name == "CONGAS") return layer ? GasConcentration(*layer, k) / 1000 : 0;
    if (name == "CONLIQ") return layer ? LiquidConcentration(*layer, k) / 1000 : 0;
    // Average over the run so far, accumulated mass over accumulated water, for all levels or for
    // the one named. Before any drainage it is 0 instead of a division by zero.
    if (name == "CONLIQDRA" || name.rfind("CONLIQDRA_", 0) == 0) {
        double mass = 0, water = 0;
        for (size_t i = 0; i < run.drainage.size(); ++i)
            if (name == "CONLIQDRA" || run.drainage[i].number == SimulationDrainLevel(name) + 1) {
                mass += drainedMass[i][k];
                water += drained[i];
            }
        return water > 0 ? mass / water / 1000 : 0;
    }
    if (name == "CONLIQLBO" || name == "CONLIQSATAVG") return bottom ? LiquidConcentration(*bottom, k) / 1000 : 0;
    if (name == "CONSYS") return layer ? SystemContent(*layer, k, true, true) / 1000 : 0;
    if (name == "CONSYSEQL") return layer ? SystemContent(*layer, k, true, false) / 1000 : 0;
    if (name == "CONSYSNEQ") return layer ? SystemContent(*layer, k, false, true) / 1000 : 0;
    return std::nullopt;
}

// the water and mass flows (FL..., VVR...)
std::optional<double> Simulation::FlowValue(const String& name, int k, const Layer* layer) const
{
    if (name == "FLMDEPCRP" || name == "FLMGAS" || name == "FLMGASVOL" || name == "FLMLIQINFSYS") return 0;
    // Like the other flows here this is a total since the start of the run, so the flow over a
    // period is the difference of two readings. The VVR rates are those of the last day.
    if (name == "FLMLIQ" || name == "FLMSYS") return layer ? layer->massOut[k] / 1000 : 0;
    if (name == "FLMLIQLBO") return leached[k] / 1000;
    if (name == "FLVLIQ") return layer ? layer->flowOut : 0;
    if (name.rfind("FLVLIQDRA_", 0) == 0) {
        for (size_t i = 0; i < run.drainage.size(); ++i)
            if (run.drainage[i].number == SimulationDrainLevel(name) + 1)
                return drained[i];
        return 0;
    }
    if (name == "FLVLIQEVPINTIRR" || name == "FLVLIQEVPINTPRC" || name == "FLVLIQGRWSUR") return 0;
    if (name == "FLVLIQEVPSOL") return evaporation;
    if (name == "FLVLIQEVPSOLPOT") return evaporationPot;
    // Positive downwards, so a rising water table or seepage makes it smaller.
    if (name == "FLVLIQGRW" || name == "FLVLIQLBO") return bottomFlow;
    if (name == "FLVLIQINF") return infiltration;
    if (name == "FLVLIQIRR") return irrigation;
    if (name == "FLVLIQPRC") return precipitation;
    if (name == "FLVLIQTRP") return transpiration;
    if (name == "VVRLIQUPT") return layer ? layer->uptakeRate : 0;
    if (name == "FLVLIQTRPPOT") return transpirationPot;
    if (name == "VVRLIQDRA") return layer ? layer->drainRate : 0;
    return std::nullopt;
}

// Value of an output variable after the latest Step. The name must be in upper case, k a valid
// compound index for compound variables, and li a layer index. Without a valid layer the depth
// variables read 0, and so does an unknown name; KindOfVariable tells the two apart.
double Simulation::Value(const String& name, int k, int li) const
{
    const Layer* layer = li >= 0 && static_cast<size_t>(li) < layers.size() ? &layers[li] : nullptr;
    if (const auto v = AmountValue(name, k))
        return *v;
    if (const auto v = ConcentrationValue(name, k, layer))
        return *v;
    if (const auto v = FlowValue(name, k, layer))
        return *v;
    if (name == "AVOLIQSOL" || name == "AVOLIQERR") {
        double water = 0;
        for (const auto& l : layers)
            water += l.theta * l.dz;
        if (name == "AVOLIQSOL")
            return water;
        double out = evaporation + transpiration + bottomFlow;
        for (double d : drained)
            out += d;
        // Change in storage minus net inflow, 0 when the balance closes: 0.300 m at the start,
        // 0.020 infiltrated and 0.015 gone should leave 0.305. Runoff is absent because
        // infiltration is already net of it.
        return water - initialWater - (infiltration - out);
    }
    if (name == "DELTIMQMI") return 1;
    // Pore space filled with air; STOCAP below is the same room summed over the profile in m of
    // water.
    if (name == "EPS") return layer ? std::max(0.0, run.horizons[layer->horizon].thetaSat - layer->theta) : 0;
    if (name == "FACCRPEVP") return facCrp;
    if (name == "FRACOVCRP") return fracCov;
    if (name == "GRWLEV") return groundwater;
    if (name == "LAI") return lai;
    if (name == "PREHEA") return layer ? PressureHead(*layer) / 100 : 0;
    if (name == "RSTAIRLAM") return 0;
    if (name == "STOCAP") {
        double room = 0;
        for (const auto& l : layers)
            room += std::max(0.0, run.horizons[l.horizon].thetaSat - l.theta) * l.dz;
        return room;
    }
    if (name == "TEM") return layer ? layer->temperature : 0;
    if (name == "THETA") return layer ? layer->theta : 0;
    if (name == "ZPND") return 0;
    if (name == "ZROOT") return zRoot;
    return 0;
}

} // namespace quelmmodel
